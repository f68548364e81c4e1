/*
 * Shows the preset choice and three sliders, each tied to its parameter by an attachment, so
 * window and host stay in step both ways. A pick in the selector writes the preset parameter
 * first, then recallPreset() writes that preset's beat, which comes back through the attachment to
 * move the slider and refresh the band text. Following a restored state takes the same path but
 * stops before the beat is written. Callbacks go in after the attachments and come out before
 * them.
 */
#include "PluginEditor.h"

#include "Palette.h"

#include <utility>

namespace
{
const juce::Colour bg { palette::background };
const juce::Colour accent { palette::accent };
} // namespace

// The float survives the trip through double unchanged, so a beat on an edge gets the upper band:
// 13.0 reads as Beta, 12.9 as Alpha.
juce::String ZelvoraAudioProcessor::bandName (float binauralHz) { return instrument::bandNameOf (binauralHz); }

ZelvoraAudioProcessorEditor::ZelvoraAudioProcessorEditor (ZelvoraAudioProcessor& p) : AudioProcessorEditor (&p), processorRef (p)
{
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected"; recallPreset() works
    // with the zero-based index instead.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processorRef.parameters.getParameter (instrument::presetId)))
        presetBox.addItemList (choice->choices, 1);
    addAndMakeVisible (presetBox);

    presetLabel.setText ("Preset", juce::dontSendNotification);
    addAndMakeVisible (presetLabel);

    bandLabel.setJustificationType (juce::Justification::centred);
    bandLabel.setColour (juce::Label::textColourId, accent);
    bandLabel.setFont (juce::FontOptions (15.0f));
    addAndMakeVisible (bandLabel);

    setupControl (tone, instrument::tone);
    setupControl (binaural, instrument::beat);
    setupControl (level, instrument::level);

    // Needs the box's items: the attachment maps the parameter to an item index through their count.
    presetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processorRef.parameters,
                                                                                                 instrument::presetId, presetBox);

    // Installed after the attachments, whose first synchronisation must not write any parameter.
    presetBox.onChange = [this] { recallPreset(); };
    binaural.slider.onValueChange = [this] { updateBandLabel(); };

    processorRef.parameters.getParameter (instrument::presetId)->addListener (&presetPicks);

    // The slider took its first value before its callback existed, so the text has to be filled in
    // once by hand.
    updateBandLabel();
    setSize (540, 330);
}

ZelvoraAudioProcessorEditor::~ZelvoraAudioProcessorEditor()
{
    // The listener and both callbacks reach into this window, and the processor can outlive it, so
    // they are detached before any member is destroyed.
    processorRef.parameters.getParameter (instrument::presetId)->removeListener (&presetPicks);
    presetBox.onChange = nullptr;
    binaural.slider.onValueChange = nullptr;
}

void ZelvoraAudioProcessorEditor::setupControl (Control& control, const instrument::NumberParameter& parameter)
{
    control.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    control.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 76, 24);
    control.slider.setTextValueSuffix (juce::String (" ") + parameter.unit);
    control.slider.setColour (juce::Slider::thumbColourId, accent);
    control.slider.setColour (juce::Slider::trackColourId, accent.withAlpha (0.65f));
    addAndMakeVisible (control.slider);

    control.label.setText (parameter.label, juce::dontSendNotification);
    control.label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (control.label);

    // The attachment gives the slider its range and current value from the parameter. It is
    // declared after the slider in Control, so it is destroyed first.
    control.attachment
        = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters, parameter.id, control.slider);
}

void ZelvoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (bg);

    // Drawn exactly as Graphics::drawFittedText draws them, from the arrangements kept by resized().
    g.setColour (juce::Colours::white);
    // The arrangements are laid out from the origin, so the translation alone places them; the
    // hint starts at 302 in a window 330 high.
    title.draw (g, juce::AffineTransform::translation (20.0f, 12.0f));

    g.setColour (juce::Colours::grey);
    hint.draw (g, juce::AffineTransform::translation (20.0f, (float) (getHeight() - 28)));
}

void ZelvoraAudioProcessorEditor::resized()
{
    const auto width = getWidth();

    title.clear();
    title.addFittedText (juce::FontOptions (22.0f), "Zelvora - Free", 0.0f, 0.0f, (float) (width - 40), 30.0f, juce::Justification::centred,
                         1);
    hint.clear();
    hint.addFittedText (juce::FontOptions (12.0f), "Use stereo headphones at a comfortable volume.", 0.0f, 0.0f, (float) (width - 40),
                        18.0f, juce::Justification::centred, 1);

    presetBox.setBounds (132, 66, width - 162, 30);
    presetLabel.setBounds (24, 66, 96, 30);
    bandLabel.setBounds (24, 108, width - 48, 24);

    // Rows start at 154, 202 and 250, which leaves the last one ending at 278, above the hint.
    int row = 0;
    for (auto* control : { &tone, &binaural, &level })
    {
        const auto y = 154 + 48 * row++;
        control->label.setBounds (24, y, 96, 28);
        control->slider.setBounds (132, y, width - 162, 28);
    }
}

void ZelvoraAudioProcessorEditor::updateBandLabel()
{
    const auto hz = static_cast<float> (binaural.slider.getValue());
    bandLabel.setText (ZelvoraAudioProcessor::bandName (hz) + "  (" + juce::String (hz, 1) + " " + instrument::beat.unit + ")",
                       juce::dontSendNotification);
}

void ZelvoraAudioProcessorEditor::PickListener::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Gestures from other threads are not picks in this window, and ignoring them keeps the plain
    // bool on the message thread.
    if (gestureIsStarting && juce::MessageManager::existsAndIsCurrentThread())
        pickBegun = true;
}

void ZelvoraAudioProcessorEditor::recallPreset()
{
    // With nothing selected the index is -1, which is held to 0, the first preset.
    const auto index = juce::jlimit (0, (int) instrument::presets.size() - 1, presetBox.getSelectedItemIndex());
    // Taken before the early return, so that one pick cannot vouch for a later change of the
    // selector.
    const auto pickedHere = std::exchange (presetPicks.pickBegun, false);

    // The box following a restored "preset" is no choice of a preset: the restored beat stays.
    if (! pickedHere && processorRef.windowIsFollowingARestore())
        return;

    // One gesture, so that hosts in touch or latch mode record the beat the preset sets.
    if (auto* beat = processorRef.parameters.getParameter (instrument::beat.id))
    {
        beat->beginChangeGesture();
        // Hosts take values from 0 to 1: 20 Hz in the range 0.5 to 40 becomes 19.5 / 39.5, about
        // 0.494.
        beat->setValueNotifyingHost (beat->convertTo0to1 (ZelvoraAudioProcessor::presets[(size_t) index].binauralHz));
        beat->endChangeGesture();
    }
}
