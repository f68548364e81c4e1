// A timeline of tone voices beside the instrument, as a plain description: the sound of a session
// written for another tool (SBaGen's .sbg), where carriers, beats and levels reach past the
// plug-in's own ranges. Readers fill it; the tone layer plays it. Nothing here knows a file format.
#pragma once

#include <array>
#include <tuple>
#include <string>
#include <vector>

namespace session
{
enum class ToneKind
{
    off,
    binaural, // left ear carrier + beat / 2, right ear carrier - beat / 2 (a negative beat swaps them)
    isochronic, // the carrier in both ears, gated at `beat` Hz
    wave, // binaural, from the user waveform `wave`
    pink, // SBaGen's pink noise, the same in both ears
    white,
    brown,
    spin, // the pink noise delayed in each ear by a swing of `carrier` µs at `beat` Hz
    bell, // a struck tone at `carrier` Hz, decaying from `amplitude`
    mix // the soundtrack, at `amplitude` (1: as the file holds it)
};

// One slot's voice at one end of a segment. Amplitude is a fraction of full scale, peak (SBaGen's
// /A divided by 100); a voice that is silent has amplitude 0.
struct ToneVoice
{
    ToneKind kind = ToneKind::off;
    double carrier = 0.0, beat = 0.0, amplitude = 0.0;
    int wave = -1; // ToneKind::wave: index into ToneTimeline::waves

    // Written out: the tools are C++17.
    bool operator== (const ToneVoice& o) const
    {
        return std::tie (kind, carrier, beat, amplitude, wave) == std::tie (o.kind, o.carrier, o.beat, o.amplitude, o.wave);
    }
    bool operator!= (const ToneVoice& o) const { return ! (*this == o); }
};

inline constexpr int maxToneSlots = 16;

// A stretch of the timeline in which every slot moves in a straight line, in amplitude and in
// hertz, from `from` (at `start`) to `to` (at `end`). A slot whose kind differs between its ends is
// not a segment a reader makes: through silence is two segments.
struct ToneSegment
{
    double start = 0.0, end = 0.0; // seconds from where the session starts
    std::array<ToneVoice, maxToneSlots> from {}, to {};
    std::array<bool, maxToneSlots> strike {}; // a bell in this slot rings at `start`
};

// One cycle of a user waveform as the file gives it (any units, at least two values); the tone
// layer shapes it into its table.
struct ToneWave
{
    int number = 0; // NN of waveNN
    std::vector<double> values;
};

struct ToneTimeline
{
    // In time order, without gaps, from 0 to the session's length; silence is a segment of off slots.
    std::vector<ToneSegment> segments;
    std::vector<ToneWave> waves;
    // Whether the soundtrack's gain is the sum of the mix slots' amplitudes (a session that names
    // mix/ anywhere), or the music layer plays as it does without a timeline.
    bool mixFollowsTimeline = false;

    bool empty() const { return segments.empty(); }
};
} // namespace session
