// The line a terminal shows while a session plays.
#pragma once

#include "session/Tones.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace play
{
struct Status
{
    double elapsed = 0.0, total = 0.0; // seconds into the session, and its length
    int pass = 0; // repetitions done with --loop
    bool looping = false;
    double tone = 0.0, beat = 0.0, levelDb = 0.0; // NaN for a parameter the plug-in does not have
    // The time of day the session is at, in seconds since midnight, for a session on the clock; NaN
    // for one that is not.
    double clock = std::numeric_limits<double>::quiet_NaN();
};

// A session of tone voices alone shows its first pitched voice's carrier, beat and level `seconds` into
// it (the instrument's values are no voice that plays), or dashes while none sounds.
void showTones (Status&, const session::ToneTimeline&, double seconds);

// The time of day `seconds` into a session that starts at `startClock` (NaN: not on the clock), round
// midnight.
double clockAt (double startClock, double seconds);
// A time of day, seconds since midnight, as HH:MM:SS.
juce::String timeOfDay (double seconds);

// One line of at most `width` characters: times (and the time of day), tone, beat and band, level, and
// a progress bar.
juce::String statusLine (const Status&, int width);
} // namespace play
