// A timeline of tone voices beside the instrument, as a plain description: the sound of a session
// written for another tool (SBaGen's .sbg), where carriers, beats and levels reach past the
// plug-in's own ranges. Readers fill it; the tone layer plays it. Nothing here knows a file format.
#pragma once

#include "core/Words.h"

#include <algorithm>
#include <array>
#include <functional>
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

// What the picture and the messages call each kind.
inline constexpr Word<ToneKind> toneKindWords[] {
    { ToneKind::off, "off" },   { ToneKind::binaural, "tone" }, { ToneKind::isochronic, "isochronic" }, { ToneKind::wave, "wave" },
    { ToneKind::pink, "pink" }, { ToneKind::white, "white" },   { ToneKind::brown, "brown" },           { ToneKind::spin, "spin" },
    { ToneKind::bell, "bell" }, { ToneKind::mix, "mix" }
};

// One slot's voice at one end of a segment. Amplitude is a fraction of full scale, peak (SBaGen's
// /A divided by 100); a voice that is silent has amplitude 0.
struct ToneVoice
{
    ToneKind kind = ToneKind::off;
    double carrier = 0.0, beat = 0.0, amplitude = 0.0;
    int wave = -1; // ToneKind::wave: index into ToneTimeline::waves

    bool operator== (const ToneVoice& o) const
    {
        return kind == o.kind && std::equal_to<double>() (carrier, o.carrier) && std::equal_to<double>() (beat, o.beat)
            && std::equal_to<double>() (amplitude, o.amplitude) && wave == o.wave;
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

// What a slot plays at a moment, as the timeline describes it (before the tone layer's fit): its kind
// from whichever end of the segment has one, and its numbers on the straight line between the ends.
// Before the first segment, the first one's start; past the last, the last one's end.
inline ToneVoice toneAt (const ToneTimeline& timeline, int slot, double seconds)
{
    const auto& segments = timeline.segments;
    if (segments.empty() || slot < 0 || slot >= maxToneSlots)
        return {};
    const auto after
        = std::upper_bound (segments.begin(), segments.end(), seconds, [] (double t, const ToneSegment& s) { return t < s.start; });
    const auto& segment = after == segments.begin() ? segments.front() : *(after - 1);
    const auto& a = segment.from[(size_t) slot];
    const auto& z = segment.to[(size_t) slot];
    const auto length = segment.end - segment.start;
    const auto x = length > 0.0 ? std::clamp ((seconds - segment.start) / length, 0.0, 1.0) : 1.0;
    const auto along = [x] (double from, double to) { return from + (to - from) * x; };
    // A voice that starts or ends the segment off sits at its other end's frequencies, silent there.
    const auto& start = a.kind != ToneKind::off ? a : z;
    const auto& end = z.kind != ToneKind::off ? z : a;
    auto v = start;
    v.carrier = along (start.carrier, end.carrier);
    v.beat = along (start.beat, end.beat);
    v.amplitude = along (a.kind != ToneKind::off ? a.amplitude : 0.0, z.kind != ToneKind::off ? z.amplitude : 0.0);
    return v;
}
} // namespace session
