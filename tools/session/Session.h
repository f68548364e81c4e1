// A session set up to play, from its score: what the render writes and the player plays.
#pragma once

#include "session/Automation.h"
#include "session/Fades.h"
#include "session/Layers.h"
#include "session/Settings.h"

namespace session
{
// The session set up to play at `rate`: the plug-in loaded once per voice with the settings it starts
// from, the other layers, the points as automation with its values where it starts (--from) brought to
// them, and the fades. Fails before the first sample when the layers could pass full scale together.
struct Session
{
    Session (const Score&, const StartingSettings&, int rate);

    const Score& score;
    const int rate;
    const juce::int64 total;
    const juce::int64 from; // where it starts playing: 0, or where --from resumes it
    Layers layers;
    OfflineHost& host; // the first voice, whose settings the state and preset files hold
    Automation automation;
    const Fades fades;
};
} // namespace session
