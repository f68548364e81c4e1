#include "Watch.h"

#include <cmath>

namespace play
{
double secondsNow() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

Outcome keepPlaying (juce::AudioIODevice& device, LivePlayer& player, Feeder& feeder, const AudioRing& ring, double stopFadeSeconds,
                     Watcher& watcher)
{
    const auto rate = device.getCurrentSampleRate();
    const auto period = device.getCurrentBufferSizeSamples() / rate;
    // A device that stops calling is gone, whatever it says: allow for a stalled machine.
    const auto deadline = 3.0 + 4.0 * period;
    const auto drained = (device.getOutputLatencyInSamples() / rate) + 3.0 * period + 0.02;
    const auto stopFade = (juce::int64) std::llround (stopFadeSeconds * rate);
    auto lastCallbacks = -1, roundCallbacks = 0, roundXruns = device.getXRunCount();
    auto lastPlayed = player.played();
    auto lastWakeAt = secondsNow();
    auto lastCallbackAt = secondsNow(), silentSince = -1.0, roundStart = lastCallbackAt, failingSince = -1.0;

    for (;;)
    {
        watcher.topUp (feeder);
        const auto now = secondsNow();
        if (watcher.stopAsked() && ! player.wasStopped())
            player.stop();

        if (player.callbacks() != lastCallbacks)
        {
            lastCallbacks = player.callbacks();
            lastCallbackAt = now;
        }
        // A device that fails every period, and calls again at once, is gone too: ALSA's device of a
        // sound server that has quit (PipeWire's plug-in) reports each write as an underrun.
        if (now - roundStart >= 0.5)
        {
            const auto calls = player.callbacks() - roundCallbacks, xruns = device.getXRunCount() - roundXruns;
            failingSince = calls > 0 && xruns >= calls ? (failingSince < 0.0 ? roundStart : failingSince) : -1.0;
            roundCallbacks += calls;
            roundXruns += xruns;
            roundStart = now;
        }
        if (player.deviceFailed() || now - lastCallbackAt > deadline || (failingSince >= 0.0 && now - failingSince > 2.0))
            return { deviceLost, "the audio device " + device.getName() + " stopped playing (disconnected, or its server quit)" };

        const auto nextWake = watcher.wake (now);

        // Once silent, the device's buffers still hold the end: they play out before it closes.
        auto wait = 1.0; // the watchdog's round
        if (player.isSilent())
        {
            if (silentSince < 0.0)
                silentSince = now;
            if (now - silentSince > drained)
                return { player.wasStopped() ? interrupted : ok, {} };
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
        wait = juce::jmin (wait, nextWake - now);
        watcher.sleep (juce::jmax (0.002, wait));
    }
}
} // namespace play
