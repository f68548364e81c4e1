// The thread that keeps a device playing: it keeps the ring ahead of the device, passes a stop on,
// and watches the device; between these it sleeps. zelvora-play's main thread and the window's
// playing thread both run it, each with its own way to sleep and be asked to stop.
#pragma once

#include "LivePlayer.h"

namespace play
{
double secondsNow();

// The ring's room: seconds of samples ahead of the device, topped up about once a second.
inline int aheadFrames (int rate, int block) { return juce::jmax (4 * rate, 4 * block); }

// Where a stopped performance resumes: where the stop fade began, since what was heard in full ends
// there; where it stands now if it did not stop.
inline juce::int64 resumePoint (const LivePlayer& player, const SessionClock& clock)
{
    return clock.positionAfter (player.stoppedAt() >= 0 ? player.stoppedAt() : player.played());
}

struct Outcome
{
    Exit code = ok;
    juce::String message;
};

// What the thread that runs keepPlaying adds to it.
class Watcher
{
public:
    virtual ~Watcher() = default;
    // Asked on every wake: true starts the stop fade.
    virtual bool stopAsked() = 0;
    // Called on every wake once the device is known to play; the latest time (secondsNow) to wake next.
    virtual double wake (double now) = 0;
    // Sleeps up to `seconds`; may return early.
    virtual void sleep (double seconds) = 0;
    // Fills the ring: at once, unless the thread has reason to do it a few blocks at a time.
    virtual void topUp (Feeder& feeder) { feeder.topUp(); }
};

// Plays until the player is silent (stopped, or the session ended) and the device's buffers have
// played out: ok, or interrupted after a stop; deviceLost for a device that stops calling or fails
// every period.
Outcome keepPlaying (juce::AudioIODevice&, LivePlayer&, Feeder&, const AudioRing&, double stopFadeSeconds, Watcher&);
} // namespace play
