#pragma once

#include "Instrument.h"
#include "ToneKernel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ZelvoraAudioProcessor final : public juce::AudioProcessor
{
public:
    using Preset = instrument::Preset;
    static constexpr const auto& presets = instrument::presets;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String bandName (float binauralHz);

    // Hosts get the fastest kernel this CPU runs; tests pass each one in turn.
    explicit ZelvoraAudioProcessor (const tone::CompiledKernel& kernel = tone::fastestKernel());
    ~ZelvoraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A restore moves "preset" too, and an open window that follows it must not apply that preset's
    // beat over the restored one. True until the window has caught up with every restore.
    bool windowIsFollowingARestore() const;

    // False if the last setStateInformation refused its data and changed nothing.
    bool lastStateWasTakenIn() const;

    juce::AudioProcessorValueTreeState parameters;

private:
    bool transportIsPlaying() const;
    static bool rateIsUsable (double rate);
    void sizeScratch (int samples);

    static constexpr int defaultScratchSize = 512;

    std::atomic<float>* baseFreqValue = nullptr;
    std::atomic<float>* binauralFreqValue = nullptr;
    std::atomic<float>* levelDbValue = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother;
    double phaseLeft = 0.0;
    double phaseRight = 0.0;

    // Each block's phases and gains, laid out for the kernel; sized by prepareToPlay.
    const tone::CompiledKernel& kernel;
    std::vector<double> phasesLeft, phasesRight;
    std::vector<float> gains;

    // Shared with the messages that count a restore as followed, which may outlive the processor.
    std::shared_ptr<std::atomic<int>> restoresBeingFollowed = std::make_shared<std::atomic<int>> (0);
    std::atomic<bool> lastStateTakenIn { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoraAudioProcessor)
};

// Whether the processor's last setStateInformation took its data in; the format clients ask after
// each restore, so that a host hears of a refused state.
bool JUCE_CALLTYPE wasLastStateTakenIn (const juce::AudioProcessor&);
