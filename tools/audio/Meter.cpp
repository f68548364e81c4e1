/*
 * Measures the level and frequency of two channels from samples as they pass, without keeping
 * them. measureFile reads a file in blocks for Measurement::add, which feeds the meters of the
 * whole file and of each window the block touches. Running state carries over between blocks, so
 * they must come in order and without gaps.
 */
#include "audio/Meter.h"

#include "audio/AudioFileReader.h"

#include <cmath>

namespace audio
{
using session::fail;
using session::renderFailed;

void ChannelMeter::add (const float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto s = (double) samples[i];
        peak = juce::jmax (peak, std::abs (s));
        sumOfSquares += s * s;
        // previous starts at 0, so the first sample is never a crossing. From -0.25 at index 9 to
        // 0.75 at index 10, the crossing is at 9 + 0.25 / 1 = 9.25.
        if (previous < 0.0 && s >= 0.0)
        {
            const auto crossing = (double) (count - 1) + (-previous) / (s - previous);
            if (crossings++ == 0)
                firstCrossing = crossing;
            lastCrossing = crossing;
        }
        previous = s;
        ++count;
    }
}

double ChannelMeter::frequency (double rate) const
{
    // 101 crossings enclose 100 periods: over 4800 samples at 48 kHz that is 1000 Hz.
    return crossings > 1 ? (double) (crossings - 1) * rate / (lastCrossing - firstCrossing) : 0.0;
}

double ChannelMeter::rms() const { return std::sqrt (sumOfSquares / (double) juce::jmax ((juce::int64) 1, count)); }

juce::String ChannelMeter::decibels (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : "-inf dBFS";
}

void Measurement::add (const juce::AudioBuffer<float>& buffer, int n)
{
    left.add (buffer.getReadPointer (0), n);
    right.add (buffer.getReadPointer (1), n);

    for (auto& w : windows)
    {
        // With frames and n both 65536, a window of 48000 from 100000 gets 31072 frames now, from
        // offset 34464, and 16928 from the next block.
        const auto from = juce::jmax (frames, w.start), to = juce::jmin (frames + n, w.start + w.length);
        if (from < to)
        {
            w.left.add (buffer.getReadPointer (0, (int) (from - frames)), (int) (to - from));
            w.right.add (buffer.getReadPointer (1, (int) (from - frames)), (int) (to - from));
        }
    }
    frames += n;
}

Measurement measureFile (const juce::File& file, std::vector<Window> windows)
{
    audio::AudioFileReader reader (file);
    if (! reader.openedOk() || reader.channels() < 2)
        fail (renderFailed, "cannot read back the written file " + file.getFullPathName());

    Measurement m;
    m.rate = reader.rate();
    m.windows = std::move (windows);
    const auto frames = reader.frames();

    constexpr int chunk = 1 << 16;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (juce::int64 position = 0; position < frames; position += chunk)
    {
        const auto n = (int) juce::jmin ((juce::int64) chunk, frames - position);
        if (reader.read (buffer, n) != n)
            fail (renderFailed, "cannot read back the written file " + file.getFullPathName());
        m.add (buffer, n);
    }
    return m;
}
} // namespace audio
