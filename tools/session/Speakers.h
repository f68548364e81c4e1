// How a voice's two channels reach the ears: as the binaural pair for headphones, or, for listening
// through speakers, both tones in both ears (monaural) or the tone pulsed at the beat (isochronic).
// Applied to each voice's block right after the plug-in plays it.
#pragma once

#include "core/Words.h"

#include <optional>

namespace session
{
enum class Speakers
{
    headphones,
    monaural,
    isochronic
};

// The word --speakers takes for each, in the order --help lists them.
inline constexpr Word<Speakers> speakersWords[] { { Speakers::headphones, "headphones" },
                                                  { Speakers::monaural, "monaural" },
                                                  { Speakers::isochronic, "isochronic" } };

inline std::optional<Speakers> speakersNamed (const juce::String& word) { return valueNamed (speakersWords, word); }

// One voice's feed. Neither allocates nor locks, so the player's audio thread may run it.
class SpeakerFeed
{
public:
    SpeakerFeed (Speakers, double sampleRate);

    // headphones: untouched. monaural: both ears get (L + R) / 2, each tone at half its amplitude, so
    // the peak stays at the voice's level. isochronic: both ears get the left channel (the voice's tone)
    // pulsed at `beatHz`; a beat that is no positive number (a plug-in without one) pulses nothing.
    void apply (float* left, float* right, int numSamples, double beatHz) noexcept;

    // The pulse's gain at a point of its cycle (0 to 1): on for the first half and off for the second,
    // each edge a raised cosine over a tenth of the cycle, so even a 40 Hz pulse does not click.
    static double pulseGain (double phase) noexcept;
    static constexpr double edge = 0.1; // of a cycle

    // Where the pulse stands in its cycle. It runs on across blocks and through changes of the beat,
    // so that the pulse never jumps.
    double phase() const noexcept { return cycle; }

private:
    Speakers mode;
    double rate;
    double cycle = 0.0;
};
} // namespace session
