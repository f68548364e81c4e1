#include "play/Watchdog.h"

#include <cmath>

namespace play
{
double secondsNow() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

juce::String lostMessage (const juce::String& device)
{
    return "the audio device " + device + " stopped playing (disconnected, or its server quit)";
}

Watchdog::Watchdog (juce::AudioIODevice& d, const LivePlayer& p, double now)
    : device (d), player (p),
      // A device that stops calling is gone, whatever it says: allow for a stalled machine.
      deadline (3.0 + 4.0 * (d.getCurrentBufferSizeSamples() / d.getCurrentSampleRate())), lastCallbackAt (now), roundStart (now),
      roundXruns (d.getXRunCount())
{}

bool Watchdog::deviceLost (double now)
{
    if (player.callbacks() != lastCallbacks)
    {
        lastCallbacks = player.callbacks();
        lastCallbackAt = now;
    }
    if (now - roundStart >= 0.5)
    {
        const auto calls = player.callbacks() - roundCallbacks, xruns = device.getXRunCount() - roundXruns;
        failingSince = calls > 0 && xruns >= calls ? (failingSince < 0.0 ? roundStart : failingSince) : -1.0;
        roundCallbacks += calls;
        roundXruns += xruns;
        roundStart = now;
    }
    return player.deviceFailed() || now - lastCallbackAt > deadline || (failingSince >= 0.0 && now - failingSince > 2.0);
}

bool Watchdog::failingNow() const
{
    const auto calls = player.callbacks() - roundCallbacks, xruns = device.getXRunCount() - roundXruns;
    return failingSince >= 0.0 || (calls > 0 && xruns >= calls);
}

Pacing::Pacing (juce::AudioIODevice& device, const LivePlayer& p, const AudioRing& r, const Feeder& f, double stopFadeSeconds, double now)
    : player (p), ring (r), feeder (f), rate (device.getCurrentSampleRate()), period (device.getCurrentBufferSizeSamples() / rate),
      drained ((device.getOutputLatencyInSamples() / rate) + 3.0 * period + 0.02),
      stopFade ((juce::int64) std::llround (stopFadeSeconds * rate)), lastPlayed (p.played()), lastWakeAt (now)
{}

std::optional<double> Pacing::nextWake (double now)
{
    // Once silent, the device's buffers still hold the end: they play out before it closes.
    auto wait = 1.0; // the watchdog's round
    if (player.isSilent())
    {
        if (silentSince < 0.0)
            silentSince = now;
        if (now - silentSince > drained)
            return std::nullopt;
        wait = juce::jmin (wait, silentSince + drained - now);
    }
    else if (player.wasStopped())
    {
        const auto from = player.stoppedAt();
        wait = juce::jmin (wait, from < 0 ? period : (double) (from + stopFade - player.played()) / rate + period);
    }
    else
    {
        // Wake when the ring is down to half, or, once it holds the end, when that has played: at
        // the pace the device has taken samples since the last wake, where it runs fast (a test
        // server that waits less than a period per cycle).
        const auto played = player.played();
        const auto pace = juce::jmax (1.0, (double) (played - lastPlayed) / (rate * juce::jmax (1.0e-3, now - lastWakeAt)));
        lastPlayed = played;
        const auto ready = (double) ring.numReady() / (rate * pace);
        wait = juce::jmin (wait, feeder.ended() ? ready + period : ready - 0.5 * ring.capacity() / (rate * pace));
    }
    lastWakeAt = now;
    return wait;
}
} // namespace play
