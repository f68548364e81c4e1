// The line a terminal shows while a session plays.
#pragma once

#include <juce_core/juce_core.h>

namespace play
{
struct Status
{
    double elapsed = 0.0, total = 0.0; // seconds into the session, and its length
    int pass = 0; // repetitions done with --loop
    bool looping = false;
    double tone = 0.0, beat = 0.0, levelDb = 0.0; // NaN for a parameter the plug-in does not have
};

// One line of at most `width` characters: times, tone, beat and band, level, and a progress bar.
juce::String statusLine (const Status&, int width);
} // namespace play
