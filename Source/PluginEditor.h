#pragma once

#include "PluginProcessor.h"

class ZelvoraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ZelvoraAudioProcessorEditor (ZelvoraAudioProcessor&);
    ~ZelvoraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Control
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    void setupControl (Control& control, const juce::String& parameterId, const juce::String& caption,
                       const juce::String& suffix);
    void updateBandLabel();
    void recallPreset();

    ZelvoraAudioProcessor& processorRef;

    juce::ComboBox presetBox;
    juce::Label presetLabel;
    juce::Label bandLabel;
    Control tone;
    Control binaural;
    Control level;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> presetAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoraAudioProcessorEditor)
};
