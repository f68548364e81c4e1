// libFuzzer target: whatever a host hands to setStateInformation, the plug-in must neither crash nor
// leak, every parameter must stay inside its range, and the next save must parse back.
#include "../../Source/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    // One instance for all inputs, as a host restores many states into the same plug-in.
    ZelvoraAudioProcessor processor;
};

Harness& harness()
{
    static Harness h;
    return h;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return -1;

    auto& p = harness().processor;
    p.setStateInformation (data, static_cast<int> (size));

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        check (ranged != nullptr, "a parameter is not ranged");
        const auto& range = ranged->getNormalisableRange();
        const auto value = p.parameters.getRawParameterValue (ranged->paramID)->load();
        check (value >= range.start && value <= range.end, "a parameter left its range");
        check (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f, "a normalised value left 0 to 1");
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    check (xml != nullptr, "a save does not parse back");
    check (xml->getNumChildElements() >= 4, "a save lost a parameter");
    return 0;
}
