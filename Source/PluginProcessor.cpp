#include "PluginProcessor.h"
#include "NumberText.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586;

float levelToGain (float levelDb) { return juce::Decibels::decibelsToGain (levelDb); }

// Hosts and controllers can send a NaN, and the framework hands it on to the parameter, its listeners
// and the window alike, each of which reads it through the parameter's range. Here the range reads
// a NaN, plain or normalised, as the value the parameter holds, so a NaN changes nothing anywhere;
// every other value goes through the very same arithmetic as in the plain range. Typed text that is
// no number (or no preset's name) reads as a NaN too: a typo in a level field must not give the
// loudest level. Hosts are told that such text was refused.
template <typename Base>
class FiniteParameter final : public Base
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : Base (std::forward<Args> (args)...), finiteRange (withNaNAsHeldValue (Base::getNormalisableRange()))
    {}

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return finiteRange; }

    float getValueForText (const juce::String& text) const override
    {
        constexpr auto refused = std::numeric_limits<float>::quiet_NaN();

        if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
        {
            const auto index = Base::choices.indexOf (text);
            return index >= 0 ? this->convertTo0to1 (static_cast<float> (index)) : refused;
        }
        else
        {
            const auto number = readLeadingNumber (text);
            if (! number.has_value() || ! std::isfinite (*number))
                return refused;

            return this->convertTo0to1 (static_cast<float> (juce::jlimit<double> (finiteRange.start, finiteRange.end, *number)));
        }
    }

private:
    float heldValue() const
    {
        if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
            return static_cast<float> (Base::getIndex());
        else
            return Base::get();
    }

    juce::NormalisableRange<float> withNaNAsHeldValue (const juce::NormalisableRange<float>& plain) const
    {
        juce::NormalisableRange<float> finite { plain.start, plain.end,
                                                [plain, this] (float, float, float proportion) {
                                                    return std::isnan (proportion) ? heldValue() : plain.convertFrom0to1 (proportion);
                                                },
                                                [plain] (float, float, float plainValue) { return plain.convertTo0to1 (plainValue); },
                                                [plain, this] (float, float, float plainValue) {
                                                    return std::isnan (plainValue) ? heldValue() : plain.snapToLegalValue (plainValue);
                                                } };
        finite.interval = plain.interval;
        finite.skew = plain.skew;
        finite.symmetricSkew = plain.symmetricSkew;
        return finite;
    }

    const juce::NormalisableRange<float> finiteRange;
};

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice>;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZelvoraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    juce::StringArray choices;

    for (const auto& preset : presets)
        choices.add (preset.name);

    layout.add (std::make_unique<FiniteChoiceParameter> (juce::ParameterID { instrument::presetId, instrument::parameterVersion },
                                                         instrument::presetName, choices, instrument::defaultPreset));
    for (const auto* p : instrument::numberParameters)
        layout.add (std::make_unique<FiniteFloatParameter> (juce::ParameterID { p->id, instrument::parameterVersion }, p->name,
                                                            juce::NormalisableRange<float> (p->min, p->max, p->step, p->skew, false),
                                                            p->defaultValue));
    return layout;
}

ZelvoraAudioProcessor::ZelvoraAudioProcessor (const tone::CompiledKernel& kernelToRun)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout()), kernel (kernelToRun)
{
    sizeScratch (defaultScratchSize);
    baseFreqValue = parameters.getRawParameterValue (instrument::tone.id);
    binauralFreqValue = parameters.getRawParameterValue (instrument::beat.id);
    levelDbValue = parameters.getRawParameterValue (instrument::level.id);
}

ZelvoraAudioProcessor::~ZelvoraAudioProcessor() = default;

const juce::String ZelvoraAudioProcessor::getName() const { return JucePlugin_Name; }

void ZelvoraAudioProcessor::sizeScratch (int samples)
{
    phasesLeft.assign (static_cast<size_t> (samples), 0.0);
    phasesRight.assign (static_cast<size_t> (samples), 0.0);
    gains.assign (static_cast<size_t> (samples), 0.0f);
}

void ZelvoraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    sizeScratch (std::max (maximumExpectedSamplesPerBlock, defaultScratchSize));
    phaseLeft = 0.0;
    phaseRight = 0.0;

    // Level changes take effect at once at rates that give no ramp, where nothing plays (see
    // processBlock).
    if (rateIsUsable (sampleRate))
        gainSmoother.reset (sampleRate, 0.05);
    else
        gainSmoother.reset (0);
    gainSmoother.setCurrentAndTargetValue (levelToGain (levelDbValue->load()));
}

void ZelvoraAudioProcessor::releaseResources() {}

bool ZelvoraAudioProcessor::rateIsUsable (double rate)
{
    // Above the highest right-channel frequency (500 + 40 Hz), so that one subtraction per sample
    // keeps both phases finite; finite, and low enough that the level's ramp length fits its counter.
    return std::isfinite (rate) && rate > 540.0 && rate * 0.05 < (double) std::numeric_limits<int>::max();
}

bool ZelvoraAudioProcessor::transportIsPlaying() const
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying();

    return false;
}

void ZelvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Incoming MIDI has no meaning here, and nothing may leave through the event output.
    midi.clear();

    if (! transportIsPlaying() || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    auto rate = getSampleRate();
    if (rate <= 0.0)
        rate = 44100.0;

    // A NaN or infinite rate from a host would make every sample after the first a NaN, and a tiny
    // one would, after a while.
    if (! rateIsUsable (rate))
    {
        buffer.clear();
        return;
    }

    const double tone = baseFreqValue->load();
    const double beat = binauralFreqValue->load();
    const auto incrementLeft = (twoPi * tone) / rate;
    const auto incrementRight = (twoPi * (tone + beat)) / rate;

    gainSmoother.setTargetValue (levelToGain (levelDbValue->load()));

    // The phases advance one sample at a time in double precision, as they always have, so they stay
    // continuous across blocks; the kernel then takes the sines of a whole stretch at once. A block
    // longer than the host announced goes through in stretches.
    const auto numSamples = buffer.getNumSamples();
    const auto stretch = static_cast<int> (gains.size());
    auto* pl = phasesLeft.data();
    auto* pr = phasesRight.data();
    auto* g = gains.data();
    // Locals, so that the compiler need not reload the phases after every store to the arrays.
    auto phaseL = phaseLeft, phaseR = phaseRight;
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = std::min (stretch, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            pl[i] = phaseL;
            pr[i] = phaseR;
            g[i] = gainSmoother.getNextValue();

            phaseL += incrementLeft;
            phaseR += incrementRight;

            // Both increments stay below 2 pi at any usable rate, so one subtraction keeps the range.
            if (phaseL >= twoPi)
                phaseL -= twoPi;
            if (phaseR >= twoPi)
                phaseR -= twoPi;
        }
        kernel.run (pl, pr, g, left + start, right + start, n);
    }
    phaseLeft = phaseL;
    phaseRight = phaseR;
}

double ZelvoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZelvoraAudioProcessor::acceptsMidi() const { return true; }
bool ZelvoraAudioProcessor::producesMidi() const { return false; }
bool ZelvoraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZelvoraAudioProcessor::createEditor() { return new ZelvoraAudioProcessorEditor (*this); }

bool ZelvoraAudioProcessor::hasEditor() const { return true; }

int ZelvoraAudioProcessor::getNumPrograms() { return 1; }
int ZelvoraAudioProcessor::getCurrentProgram() { return 0; }
void ZelvoraAudioProcessor::setCurrentProgram (int) {}

const juce::String ZelvoraAudioProcessor::getProgramName (int index)
{
    // VST3 validators reject a program list whose only program has no name.
    return index == 0 ? "Default" : "";
}

void ZelvoraAudioProcessor::changeProgramName (int, const juce::String&) {}

void ZelvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { SavedState::write (parameters, destData); }

void ZelvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto newState = SavedState::read (data, sizeInBytes, parameters);
    lastStateTakenIn = newState.isValid();
    if (! newState.isValid())
        return;

    // An open window follows the restored "preset" as it follows any change of it, at once on the
    // message thread, later from any other. Until it has caught up, what it follows is this restore,
    // not a pick: the message posted here runs after the window's own update.
    ++*restoresBeingFollowed;
    const auto followed = [count = restoresBeingFollowed] { --*count; };

    try
    {
        parameters.replaceState (newState);
    }
    catch (...)
    {
        // Out of memory while the framework builds its tree: the host must not be taken down with it.
        lastStateTakenIn = false;
    }

    if (juce::MessageManager::existsAndIsCurrentThread() || ! juce::MessageManager::callAsync (followed))
        followed();
}

bool ZelvoraAudioProcessor::windowIsFollowingARestore() const { return restoresBeingFollowed->load() > 0; }

bool ZelvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

bool ZelvoraAudioProcessor::lastStateWasTakenIn() const { return lastStateTakenIn; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ZelvoraAudioProcessor(); }

// Asked by the format clients after each restore, so that hosts hear of a refused state.
bool JUCE_CALLTYPE wasLastStateTakenIn (const juce::AudioProcessor& processor)
{
    const auto* ours = dynamic_cast<const ZelvoraAudioProcessor*> (&processor);
    return ours == nullptr || ours->lastStateWasTakenIn();
}
