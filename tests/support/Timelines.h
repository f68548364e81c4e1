// Timelines of tone voices written by hand for the tests: a voice, a segment in which each slot moves
// from one voice to another (or holds one), and the timeline of such segments.
#pragma once

#include "session/Tones.h"

#include <vector>

namespace timelines
{
using namespace session;

inline ToneVoice voice (ToneKind kind, double carrier, double beat, double amplitude, int wave = -1)
{
    ToneVoice v;
    v.kind = kind;
    v.carrier = carrier;
    v.beat = beat;
    v.amplitude = amplitude;
    v.wave = wave;
    return v;
}

inline ToneSegment segment (double start, double end, const std::vector<ToneVoice>& from, const std::vector<ToneVoice>& to = {})
{
    ToneSegment s;
    s.start = start;
    s.end = end;
    for (size_t i = 0; i < from.size(); ++i)
        s.from[i] = s.to[i] = from[i];
    for (size_t i = 0; i < to.size(); ++i)
        s.to[i] = to[i];
    return s;
}

inline ToneTimeline timelineOf (std::vector<ToneSegment> segments)
{
    ToneTimeline t;
    t.segments = std::move (segments);
    return t;
}
} // namespace timelines
