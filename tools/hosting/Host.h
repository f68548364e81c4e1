// The offline host: loads a VST3 instrument, sets its parameters, state and presets, and plays it
// block by block with a running transport.
#pragma once

#include "core/Failure.h"
#include "../../Source/Instrument.h"

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace session
{
// A parameter's value as the user wrote it (ID=VALUE), and where.
struct Setting
{
    juce::String id, value;
    Origin origin;
};

// Whether every sample is a finite number; neither allocates nor branches per sample.
bool allFinite (const float* samples, int n);

// One of the plug-in's parameters, in the terms of its own unit (numbers) or its named values.
class Parameter
{
public:
    Parameter (juce::AudioProcessorParameter&, const juce::String& id);

    const juce::String id;
    juce::String unit;
    bool numeric = false;
    double low = 0.0, high = 1.0;
    juce::StringArray choices; // a discrete parameter's named values, in order

    // A value as written by the user: a number in the unit, or a named value or its number from 1.
    double resolve (const juce::String& text, const Origin&) const;
    juce::String describe (double value) const;

    // The value the plug-in holds now (as the host last set it, or as the plug-in reports it).
    double current() const;
    void set (double value);

    // The plug-in's own value (0 to 1) for a value in the parameter's terms, as set() sends it; asks
    // the plug-in, so not for an audio thread.
    float normalisedFor (double value) const;

    // After a state or preset is loaded, the plug-in's report is the truth again.
    void forget();
    juce::AudioProcessorParameter& underlying() const { return parameter; }

private:
    juce::AudioProcessorParameter& parameter;
    bool known = false;
    double value = 0.0;
    struct Read
    {
        std::mutex lock;
        float normalised = std::numeric_limits<float>::quiet_NaN();
        double value = 0.0;
    };
    mutable Read read; // the plug-in's own value, as current() last read it
};

// Where a session's parameters are found by their IDs: one plug-in's, or every voice's and layer's.
class ParameterSet
{
public:
    virtual ~ParameterSet() = default;

    // Null for an ID that names none.
    virtual Parameter* findParameter (const juce::String& id) = 0;
    // Fails with unknownParameter, saying why, for an ID that names none.
    virtual Parameter& parameter (const juce::String& id, const Origin&) = 0;
    virtual double sampleRate() const = 0;
};

class OfflineHost : public ParameterSet
{
public:
    // A voice's parameters are addressed as VOICE.ID; the first instance's (no voice name) by their bare IDs.
    OfflineHost (const juce::File& bundle, int rate, int block, const juce::String& voice = {});
    ~OfflineHost() override;

    juce::String name() const;

    // The ID by which this instance's parameter of the bare ID `id` is addressed.
    juce::String idOf (const juce::String& id) const { return prefix + id; }

    Parameter* findParameter (const juce::String& id) override;
    Parameter& parameter (const juce::String& id, const Origin&) override;

    // State files (the host's own format, as --save-state writes it) and VST3 preset files. A file the
    // plug-in does not take in is an error naming the file.
    void loadState (const juce::MemoryBlock&, const juce::String& shownName);
    void loadPreset (const juce::MemoryBlock&, const juce::String& shownName);
    juce::MemoryBlock state();
    juce::MemoryBlock preset();

    // Picks a preset by its name or number; the choice it made.
    double pickPreset (const juce::String& nameOrNumber, const Origin&);
    void set (const Setting&);

    // Runs one block with the transport stopped, so that the values set reach the plug-in: they hold
    // from the first sample on, and a saved state or preset records them.
    void deliverChanges();

    // Playing block by block: prepare once, then play each block. playBlock neither allocates nor locks; `buffer`
    // holds two channels of at least the block size given to the constructor.
    void prepareToPlay();
    void playBlock (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position);
    int blockSize() const { return block; }
    int numChannels() const { return buffer.getNumChannels(); }

    double sampleRate() const override { return (double) rate; }

private:
    struct Transport;

    juce::String pluginClassId();
    void checkTakenIn (const std::function<bool()>& load, const juce::String& shownName, const juce::String& what);

    const int rate, block;
    const juce::String prefix; // "VOICE." for a voice, empty for the first instance
    std::unique_ptr<Transport> transport;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<std::unique_ptr<Parameter>> parameters;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace session
