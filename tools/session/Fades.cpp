/*
 * Multiplies the session's fades into a block in place, with one gain per sample for all channels.
 */
#include "session/Fades.h"

namespace session
{
void Fades::apply (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position) const
{
    // With total 1000 and out 100, a block ending at 900 is skipped: sample 900 is the first to
    // fade.
    if (position >= in && position + numSamples <= total - out)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = gainAt (position + i);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.getWritePointer (channel)[i] *= gain;
    }
}

void Fades::applyResume (juce::AudioBuffer<float>& buffer, int numSamples, juce::int64 position) const
{
    // Once position has reached from, a resume of 0 ends the loop before its division.
    for (int i = 0; i < numSamples && position + i < from + resume; ++i)
    {
        const auto gain = fadeShape ((double) (position + i - from) / (double) resume);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.getWritePointer (channel)[i] *= gain;
    }
}
} // namespace session
