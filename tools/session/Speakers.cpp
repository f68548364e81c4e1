/*
 * Turns a voice's stereo block, in place, into what the chosen way of listening needs. Only the
 * isochronic mode keeps state, its place in the pulse's cycle, which moves on sample by sample.
 */
#include "session/Speakers.h"

#include "session/Fades.h"

namespace session
{
SpeakerFeed::SpeakerFeed (Speakers m, double sampleRate) : mode (m), rate (sampleRate) {}

double SpeakerFeed::pulseGain (double phase) noexcept
{
    if (phase < edge)
        return raisedCosine (phase / edge);
    if (phase < 0.5)
        return 1.0;
    // The falling edge mirrors the rising one: at phase 0.55 it is raisedCosine (0.5), as at 0.05.
    if (phase < 0.5 + edge)
        return raisedCosine (1.0 - (phase - 0.5) / edge);
    return 0.0;
}

void SpeakerFeed::apply (float* left, float* right, int n, double beatHz) noexcept
{
    switch (mode)
    {
        case Speakers::headphones: return;

        case Speakers::monaural:
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = 0.5f * (left[i] + right[i]);
            return;

        case Speakers::isochronic:
        {
            // Written as a negation so that NaN is turned away too.
            if (! (beatHz > 0.0) || ! std::isfinite (beatHz))
                return;
            const auto step = beatHz / rate;
            for (int i = 0; i < n; ++i)
            {
                left[i] = right[i] = (float) (left[i] * pulseGain (cycle));
                cycle += step;
                // Dropping the whole part keeps the cycle below 1 even when a step is longer than
                // one cycle.
                if (cycle >= 1.0)
                    cycle -= std::floor (cycle);
            }
            return;
        }
    }
}
} // namespace session
