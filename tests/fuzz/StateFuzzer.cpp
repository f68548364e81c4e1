// libFuzzer target: whatever a host hands to setStateInformation, the plug-in must neither crash nor
// leak; afterwards every parameter is finite and inside its range, a playing block is finite and
// within full scale, and the next save parses back with four finite values and restores to the
// same parameters.
#include "../../Source/PluginProcessor.h"
#include "../support/PlayHead.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// A timer kept running, as in any host: otherwise each instance's parameter tree would start and
// join the framework's timer thread.
struct HostTimer final : juce::Timer
{
    HostTimer() { startTimer (1000); }
    void timerCallback() override {}
};

void initialiseJuceOnce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static HostTimer timer;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

void checkParameters (ZelvoraAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        check (ranged != nullptr, "a parameter is not ranged");
        const auto& range = ranged->getNormalisableRange();
        const auto value = p.parameters.getRawParameterValue (ranged->paramID)->load();
        check (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter left its range");
        check (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f, "a normalised value left 0 to 1");
    }
}

void checkSound (ZelvoraAudioProcessor& p)
{
    FakePlayHead transport;
    p.setPlayHead (&transport);
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    p.setPlayHead (nullptr);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f,
                   "a playing block is not finite or beyond full scale");
}

void checkNextSave (ZelvoraAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    check (xml != nullptr, "a save does not parse back");

    int values = 0;
    for (const auto* child : xml->getChildIterator())
    {
        if (p.parameters.getParameter (child->getStringAttribute ("id")) == nullptr)
            continue;
        check (child->hasAttribute ("value") && std::isfinite (child->getDoubleAttribute ("value")),
               "a save holds a parameter without a finite value");
        ++values;
    }
    check (values >= 4, "a save lost a parameter");

    // A save names every parameter, so restoring it gives the same values whatever came before.
    std::vector<float> before;
    for (auto* parameter : p.getParameters())
        before.push_back (p.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID)->load());

    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i])->paramID;
        check (p.parameters.getRawParameterValue (id)->load() == before[i], "a save does not restore the values it was made from");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 22)
        return -1;

    initialiseJuceOnce();

    // A new instance for each input: every allocation an input makes is then freed by its end, so
    // the fuzzer's leak check only scans the heap when something was really kept.
    ZelvoraAudioProcessor p;
    p.setStateInformation (data, static_cast<int> (size));

    checkParameters (p);
    checkSound (p);
    checkNextSave (p);
    return 0;
}
