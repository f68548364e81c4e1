/*
 * Pins down the parameters as hosts see them: order, identifiers, ranges, defaults, the mapping
 * from 0 to 1, and texts. The expected values are literals kept apart from the processor's own
 * definitions, so a change there fails a test. Values are set either in real units through the
 * fixture's setValue or on the 0 to 1 scale through the parameter itself, then read back with
 * valueOf.
 */
#include "Fixtures.h"

namespace
{
// The hash hosts use to identify a parameter: 31 h + c over the characters, top bit cleared.
juce::uint32 hostIdentifier (const char* id)
{
    // Unsigned arithmetic wraps at 32 bits, which the hash relies on for longer IDs. For "ab", h
    // is 97 and then 31 * 97 + 98 = 3105.
    juce::uint32 h = 0;
    for (auto* c = id; *c != 0; ++c)
        h = 31u * h + static_cast<juce::uint32> (static_cast<unsigned char> (*c));
    // With the top bit cleared the result is never negative, even when read as a signed 32-bit
    // number.
    return h & 0x7fffffffu;
}

struct ParameterRow
{
    const char* id;
    const char* name;
    // The first three are in the parameter's own unit; the last is the same default on the 0 to 1
    // scale. A tone of 200 lies 100 / 400 = 0.25 along its range, and the skew turns that into
    // 0.25^0.6, about 0.435. The level is linear: -24 dB is 36 / 60 = 0.6.
    float start, end, defaultValue, defaultNormalised;
    juce::uint32 hostId;
};

// Host projects store automation under these identifiers: a changed ID orphans it.
const ParameterRow parameterTable[] = {
    { "preset", "Preset", 0.0f, 2.0f, 0.0f, 0.0f, 1167385311u },
    { "baseFreq", "Tone (Hz)", 100.0f, 500.0f, 200.0f, static_cast<float> (std::pow (0.25, 0.6)), 425574633u },
    { "binauralFreq", "Binaural (Hz)", 0.5f, 40.0f, 20.0f, 19.5f / 39.5f, 1565833306u },
    { "levelDb", "Level (dB)", -60.0f, 0.0f, -24.0f, 0.6f, 69784354u },
};
} // namespace

TEST (Parameters, FourInHostOrderWithNamesRangesDefaultsAndHostIdentifiers)
{
    ZelvoraAudioProcessor p;
    const auto& params = p.getParameters();
    // The loop indexes the list and the table together, so a wrong count must stop the test first.
    ASSERT_EQ (params.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // Rows are paired by position, which makes the order of the parameters part of the check.
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getNormalisableRange().start, row.start);
        EXPECT_EQ (ranged->getNormalisableRange().end, row.end);
        EXPECT_NEAR (ranged->getDefaultValue(), row.defaultNormalised, 1e-6);
        EXPECT_FLOAT_EQ (valueOf (p, row.id), row.defaultValue);
        // The local hash and JUCE's own conversion are both held to the stored number, so a
        // changed ID fails here, and so does a change in how JUCE derives the identifier.
        EXPECT_EQ (hostIdentifier (row.id), row.hostId);
        EXPECT_EQ (juce::VST3ClientExtensions::convertJuceParameterId (row.id, true), row.hostId);
    }

    EXPECT_EQ (p.getParameters()[0]->getNumSteps(), 3);
    EXPECT_EQ (p.getParameters()[1]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
}

TEST (Parameters, PresetChoicesAreTheTableNamesInOrder)
{
    ZelvoraAudioProcessor p;
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (p, "preset"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->choices, juce::StringArray ({ "Focus (Beta 20 Hz)", "Relaxation (Alpha 10 Hz)", "Meditation (Theta 6 Hz)" }));
    EXPECT_EQ (choice->getIndex(), 0);
    EXPECT_EQ (choice->getCurrentChoiceName(), "Focus (Beta 20 Hz)");

    ASSERT_EQ (ZelvoraAudioProcessor::presets.size(), 3u);
    const float beats[] = { 20.0f, 10.0f, 6.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (juce::String (ZelvoraAudioProcessor::presets[i].name), choice->choices[(int) i]);
        EXPECT_EQ (ZelvoraAudioProcessor::presets[i].binauralHz, beats[i]);
        // Every preset lies on the beat grid, so applying it gives exactly the table value.
        auto& beat = parameter (p, "binauralFreq");
        // Exact equality on purpose: 10 Hz becomes 9.5 / 39.5, which a float must round, and the
        // snap on the way back has to restore exactly 10.
        EXPECT_EQ (beat.convertFrom0to1 (beat.convertTo0to1 (beats[i])), beats[i]);
    }
}

TEST (Parameters, NormalisedValuesMapAndSnapAsHostsExpect)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expected;
    };
    // A linear range gives start + n * (end - start) and then snaps: a beat at 0.25 is 0.5 + 9.875
    // = 10.375, so 10.4. The tone undoes its skew first: 0.5^(1 / 0.6) is about 0.315, and 100 +
    // 0.315 * 400 gives 226.
    const Case cases[] = {
        { "baseFreq", 0.0f, 100.0f },     { "baseFreq", 0.5f, 226.0f }, // skew 0.6: the lower half spans 100 to 226 Hz
        { "baseFreq", 1.0f, 500.0f },     { "binauralFreq", 0.5f, 20.3f }, // half-way between 20.2 and 20.3 snaps upwards
        { "binauralFreq", 0.25f, 10.4f }, { "binauralFreq", 0.0f, 0.5f },  { "levelDb", 0.0f, -60.0f },
        { "levelDb", 1.0f, 0.0f },        { "levelDb", 0.6f, -24.0f },     { "preset", 0.3f, 1.0f }, // the nearest index
        { "preset", 0.8f, 2.0f },         { "preset", 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        ZelvoraAudioProcessor p;
        parameter (p, c.id).setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (valueOf (p, c.id), c.expected);
    }
}

TEST (Parameters, RealValuesOutsideTheRangeAreHeldAtTheNearerEnd)
{
    ZelvoraAudioProcessor p;
    setValue (p, "baseFreq", 1000.0f);
    EXPECT_EQ (valueOf (p, "baseFreq"), 500.0f);
    setValue (p, "binauralFreq", 0.0f);
    EXPECT_EQ (valueOf (p, "binauralFreq"), 0.5f);
    setValue (p, "levelDb", 12.0f);
    EXPECT_EQ (valueOf (p, "levelDb"), 0.0f);
}

TEST (Parameters, DisplayTextsAndTypedText)
{
    ZelvoraAudioProcessor p;
    // The numeric texts carry no unit; the parameter names do.
    EXPECT_EQ (parameter (p, "baseFreq").getCurrentValueAsText(), "200");
    EXPECT_EQ (parameter (p, "binauralFreq").getCurrentValueAsText(), "20.0");
    EXPECT_EQ (parameter (p, "levelDb").getCurrentValueAsText(), "-24.0");
    EXPECT_EQ (parameter (p, "preset").getCurrentValueAsText(), "Focus (Beta 20 Hz)");

    auto& preset = parameter (p, "preset");
    // Typed text comes back on the 0 to 1 scale: the last of three choices is index 2 of 2, so
    // 1.0. The beat below is converted back to compare it in Hz.
    EXPECT_FLOAT_EQ (preset.getValueForText ("Meditation (Theta 6 Hz)"), 1.0f);
    auto& beat = parameter (p, "binauralFreq");
    EXPECT_FLOAT_EQ (beat.convertFrom0to1 (beat.getValueForText ("7.3")), 7.3f);
}

TEST (Parameters, PresetAndBeatAreIndependentInTheProcessor)
{
    ZelvoraAudioProcessor p;
    setValue (p, "preset", 2.0f);
    EXPECT_EQ (valueOf (p, "binauralFreq"), 20.0f) << "without a window a preset change touches nothing else";
    // The other direction: 12 Hz belongs to no preset, yet the choice stays at index 2.
    setValue (p, "binauralFreq", 12.0f);
    EXPECT_EQ (valueOf (p, "preset"), 2.0f);
}
