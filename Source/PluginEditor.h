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

    // Tells a pick in this window's selector (its attachment writes "preset" inside a gesture) from
    // the selector following a change made elsewhere. Set when the pick begins, taken by the recall
    // that follows it.
    struct PickListener final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool gestureIsStarting) override;

        bool pickBegun = false;
    };

    void setupControl (Control& control, const instrument::NumberParameter&);
    void updateBandLabel();
    void recallPreset();

    ZelvoraAudioProcessor& processorRef;

    juce::ComboBox presetBox;
    juce::Label presetLabel;
    juce::Label bandLabel;

    // The title and the hint, shaped once: shaping text is most of what painting them costs, and the
    // window's size never changes.
    juce::GlyphArrangement title, hint;
    Control tone;
    Control binaural;
    Control level;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> presetAttachment;
    PickListener presetPicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoraAudioProcessorEditor)
};
