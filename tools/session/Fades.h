// S-shaped fades from and to silence: over the first and last samples of a session, and over the
// moments a stop takes.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace session
{
// Raised cosine from 0 (x = 0) to 1 (x = 1): no step in level or slope at either end, so no click.
// In double for glides of parameters, whose values need more than a gain's precision.
inline double raisedCosine (double x) { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x); }
inline float fadeShape (double x) { return (float) raisedCosine (x); }

// A session started part way (--from) fades in over this, render and player alike: a sine that starts
// at full level part way through its cycle clicks.
inline constexpr double resumeFadeSeconds = 0.05;

struct Fades
{
    juce::int64 in = 0, out = 0, total = 0;
    // Started at `from` > 0: the first pass fades in over `resume` samples from there.
    juce::int64 from = 0, resume = 0;

    // Neither allocates nor locks.
    void apply (juce::AudioBuffer<float>&, int numSamples, juce::int64 position) const;
    void applyResume (juce::AudioBuffer<float>&, int numSamples, juce::int64 position) const;

    // The gain the fades give one sample: the sound's, and the picture's.
    float gainAt (juce::int64 s) const
    {
        auto gain = 1.0f;
        if (s < in)
            gain *= fadeShape ((double) s / (double) in);
        if (s >= total - out)
            gain *= fadeShape ((double) (total - 1 - s) / (double) out);
        return gain;
    }
};
} // namespace session
