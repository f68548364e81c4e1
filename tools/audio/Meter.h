// Measuring a written file: the frequency of each channel and its level, over the whole file and in
// short windows.
#pragma once

#include "core/Failure.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace audio
{
// Frequency from rising zero crossings, interpolated between samples; level from all samples.
struct ChannelMeter
{
    void add (const float* samples, int n);

    // 0 when fewer than two crossings were seen.
    double frequency (double rate) const;
    double rms() const;

    static juce::String decibels (double gain);

    double peak = 0.0, sumOfSquares = 0.0, previous = 0.0, firstCrossing = 0.0, lastCrossing = 0.0;
    juce::int64 count = 0, crossings = 0;
};

struct Window
{
    juce::int64 start = 0, length = 0;
    ChannelMeter left, right;
};

struct Measurement
{
    double rate = 0.0;
    juce::int64 frames = 0;
    ChannelMeter left, right;
    std::vector<Window> windows;

    // The next n frames of the file or stream, whole and where they fall in a window.
    void add (const juce::AudioBuffer<float>&, int n);
};

// Reads the file back as any player would and measures it, whole and in each window.
Measurement measureFile (const juce::File&, std::vector<Window> windows);
} // namespace audio
