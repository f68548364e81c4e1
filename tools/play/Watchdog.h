// What the main thread judges while the device plays, each with the state it keeps between wakes:
// whether the device is gone, and how long the thread may sleep before the ring, the stop fade or
// the end needs it.
#pragma once

#include "play/LivePlayer.h"

#include <optional>

namespace play
{
// The clock the main thread and the watchdog keep time by, in seconds.
double secondsNow();

// The ring's room: seconds of samples ahead of the device, topped up about once a second.
inline int aheadFrames (int rate, int block) { return juce::jmax (4 * rate, 4 * block); }

// Where a stopped performance resumes: where the stop fade began, since what was heard in full ends
// there; where it stands now if it did not stop.
inline juce::int64 resumePoint (const LivePlayer& player, const SessionClock& clock)
{
    return clock.positionAfter (player.stoppedAt() >= 0 ? player.stoppedAt() : player.played());
}

// How a device's playing ended: ok at the end, interrupted after a stop, deviceLost with a message.
struct Outcome
{
    session::Exit code = session::ok;
    juce::String message;
};

// What the listener is told of a device that the watchdog judged lost.
juce::String lostMessage (const juce::String& device);

// The device is lost when it reports an error, stops calling for longer than a stalled machine
// explains, or fails every period for two seconds while calling again at once (ALSA's device of a
// sound server that has quit, PipeWire's plug-in, reports each write as an underrun).
class Watchdog
{
public:
    Watchdog (juce::AudioIODevice&, const LivePlayer&, double now);

    bool deviceLost (double now);

    // Whether every period fails now: in the rounds before, or in the one under way.
    bool failingNow() const;

private:
    juce::AudioIODevice& device;
    const LivePlayer& player;
    const double deadline; // seconds without a call
    int lastCallbacks = -1;
    double lastCallbackAt;
    // The current half-second round: its start, and the calls and xruns counted before it.
    double roundStart;
    int roundCallbacks = 0, roundXruns;
    double failingSince = -1.0; // since when every period of every round failed
};

// When the main thread wakes next.
class Pacing
{
public:
    Pacing (juce::AudioIODevice&, const LivePlayer&, const AudioRing&, const Feeder&, double stopFadeSeconds, double now);

    // Seconds to sleep, at most the watchdog's round; none once the end, or the stop fade, has
    // played out of the device's buffers too.
    std::optional<double> nextWake (double now);

private:
    const LivePlayer& player;
    const AudioRing& ring;
    const Feeder& feeder;
    const double rate, period;
    const double drained; // how long the device's buffers take to play out
    const juce::int64 stopFade;
    juce::int64 lastPlayed;
    double lastWakeAt;
    double silentSince = -1.0;
};
} // namespace play
