/*
 * Checks what the processor tells a host about itself: its identity and capabilities, its buses
 * and its program list. The tests query a newly constructed processor without preparing it or
 * playing a block, so these answers must hold from construction on. Where a request is refused, a
 * later query shows that the earlier state still stands.
 */
#include "Fixtures.h"

TEST (HostAnswers, IdentityAndCapabilities)
{
    ZelvoraAudioProcessor p;
    EXPECT_EQ (p.getName(), "ZelvoraFree");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (HostAnswers, OneStereoOutputAndNoInput)
{
    ZelvoraAudioProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    // Stops the test when the count is wrong, because the lines below dereference output bus 0.
    ASSERT_EQ (p.getBusCount (false), 1);
    auto* out = p.getBus (false, 0);
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (out->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (out->isEnabledByDefault());
}

TEST (HostAnswers, OnlyAStereoMainOutputIsAccepted)
{
    struct Case
    {
        const char* what;
        juce::AudioChannelSet output;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo", juce::AudioChannelSet::stereo(), true },
        { "mono", juce::AudioChannelSet::mono(), false },
        { "5.1", juce::AudioChannelSet::create5point1(), false },
        { "disabled", juce::AudioChannelSet::disabled(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case, so no case starts from a layout that another one set.
        ZelvoraAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
        EXPECT_EQ (p.setBusesLayout (layout), c.accepted);
        // Holds for both outcomes: the accepted layout is stereo itself, and a refused one must
        // leave the default output in place.
        EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    }

    // An input is no bus this processor has, so no layout with one is supported. (The VST3 host test
    // asks for one through the client, as hosts do.)
    ZelvoraAudioProcessor p;
    juce::AudioProcessor::BusesLayout withInput;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    withInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));
    EXPECT_EQ (p.getBusCount (true), 0);
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (HostAnswers, TheSingleProgramNeverChanges)
{
    ZelvoraAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    // Selecting an index that does not exist is ignored, so the current program stays 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Program 0 has a name: VST3 validators reject a program list with an unnamed program.
    EXPECT_EQ (p.getProgramName (0), "Default");
    // An index past the last program gives an empty name, not the name of program 0.
    EXPECT_EQ (p.getProgramName (5), "");
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");
}
