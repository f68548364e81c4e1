// libFuzzer target: whatever a host hands to setStateInformation, the plug-in must neither crash nor
// leak, every parameter must stay inside its range, and the next save must parse back.
#include "../../Source/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20)
        return -1;

    initialiseJuceOnce();

    // A new instance for each input: every allocation an input makes is then freed by its end, so
    // the fuzzer's leak check only scans the heap when something was really kept.
    ZelvoraAudioProcessor p;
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
