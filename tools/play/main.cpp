// zelvora-play: plays a session live through the sound card: the plug-in hosted as zelvora-render
// hosts it, with the same options and session files, played seconds ahead of the audio device;
// a status line on a terminal; a stop that fades out instead of clicking, and says where to resume.
#include "play/Device.h"
#include "play/LivePlayer.h"
#include "plot/Plot.h"
#include "cli/Skeleton.h"
#include "core/Numbers.h"
#include "play/Status.h"
#include "play/Watchdog.h"

#include <cmath>
#include <csignal>
#include <future>
#include <iostream>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace play
{
using namespace session;

namespace
{
const HelpText help { R"(
usage: zelvora-play [options]

Plays a VST3 instrument (by default the ZelvoraFree bundle) live through the sound card: the same
host, options and session files as zelvora-render, the plug-in played a few seconds ahead of the
audio device. zelvora-play --session descent.session plays what
zelvora-render --session descent.session descent.flac writes. On a terminal a status line shows
the time, the tone, the beat and its band, and the level.
)",
                      R"(
Ctrl-C or SIGTERM fades out over --stop-fade before the device closes, and prints the time to
resume from with --from; a second Ctrl-C stops at once. A session that ends plays its own
--fade-out. A session file holds what is heard only, as for zelvora-render: the plug-in, the
device, the picture and how this run plays (--loop, --stop-fade, ...) come from the command line.
Points change parameters between blocks, as in the render.
)" };

int terminalWidth()
{
    winsize size {};
    return ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
}

// The main thread sleeps until it has something to do, and a stop signal wakes it: the signals are
// blocked on every thread (those started later inherit it) but in this wait, which lets them in.
class Sleeper
{
public:
    Sleeper()
    {
        sigset_t stops;
        sigemptyset (&stops);
        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&stops, signal);
        pthread_sigmask (SIG_BLOCK, &stops, &open);
    }
    ~Sleeper() { pthread_sigmask (SIG_SETMASK, &open, nullptr); }

    void sleep (double seconds) const
    {
        const auto whole = (time_t) seconds;
        const timespec span { whole, (long) ((seconds - (double) whole) * 1.0e9) };
        ppoll (nullptr, 0, &span, &open);
    }

private:
    sigset_t open;
};

// A JACK server that has stopped answering holds jack_deactivate and jack_client_close for good: a
// device given this long to let go, and holding on, is left behind; one the watchdog has judged lost
// already gets less, so that the player ends within the watchdog's time.
constexpr double letGoSeconds = 2.0, letGoLostSeconds = 0.5;

// Stops, closes and frees the device on a thread of its own; false, and the device left to that
// thread, when it has not let go within `seconds`.
bool letGo (std::unique_ptr<juce::AudioIODevice> device, double seconds)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread ([d = device.release(), done] {
        d->stop();
        d->close();
        delete d;
        done->set_value();
    }).detach();
    return finished.wait_for (std::chrono::duration<double> (seconds)) == std::future_status::ready;
}

// The status line on a terminal, redrawn ten times a second.
class StatusDisplay
{
public:
    StatusDisplay (const Options& o, const Engine& planIn, const SessionClock& clockIn, double rateIn)
        : shown (! o.quiet && isatty (STDERR_FILENO)), options (o), plan (planIn), clock (clockIn), rate (rateIn)
    {}

    const bool shown;

    void showAt (double now, juce::int64 played)
    {
        if (! shown || now < nextAt)
            return;
        nextAt = now + 0.1;
        const auto position = clock.positionAfter (played);
        const auto held = plan.heldAt (position);
        Status s;
        s.elapsed = (double) position / rate;
        s.total = options.seconds;
        s.pass = clock.passAfter (played);
        s.looping = options.loop;
        s.tone = held.tone;
        s.beat = held.beat;
        s.levelDb = held.levelDb;
        if (! playsInstrument (options))
            showTones (s, options.tones, s.elapsed);
        s.clock = clockAt (options.startClock, s.elapsed);
        std::cerr << "\r" << statusLine (s, terminalWidth()) << "\x1b[K" << std::flush;
    }

    // The sleep until the next redraw, at most `wait`.
    double within (double wait, double now) const { return shown ? juce::jmin (wait, nextAt - now) : wait; }

    void clear() const
    {
        if (shown)
            std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    const Options& options;
    const Engine& plan;
    const SessionClock& clock;
    const double rate;
    double nextAt = 0.0;
};

// The main thread's part while the device plays: keeps the ring ahead of the device, passes a stop
// on, watches the device and shows the status; between these it sleeps.
Outcome keepPlaying (juce::AudioIODevice& device, LivePlayer& player, Feeder& feeder, const AudioRing& ring, StatusDisplay& status,
                     const Options& o, const Sleeper& sleeper)
{
    Watchdog watchdog (device, player, secondsNow());
    Pacing pacing (device, player, ring, feeder, o.stopFade, secondsNow());
    for (;;)
    {
        feeder.topUp();
        const auto now = secondsNow();
        if (stopSignal != 0 && ! player.wasStopped())
            player.stop();
        // A second Ctrl-C: the listener will not wait for the fade.
        if (stopRequests >= 2)
            return { interrupted, {} };
        const Outcome lost { deviceLost, lostMessage (device.getName()) };
        if (watchdog.deviceLost (now))
            return lost;
        status.showAt (now, player.played());
        const auto wait = pacing.nextWake (now);
        // A failing device takes what is left of a short session in about a second, within the
        // watchdog's grace: an end reached while it fails is no end.
        if (! wait)
            return watchdog.failingNow() ? lost : Outcome { player.wasStopped() ? interrupted : ok, {} };
        sleeper.sleep (juce::jmax (0.002, status.within (*wait, now)));
    }
}

int listDevices (const Options& o)
{
    const auto names = listOutputDevices (o.driver);
    for (int i = 0; i < names.size(); ++i)
        std::cout << names[i] << (i == 0 ? "  (default)" : "") << "\n";
    return ok;
}

void reportDevice (const Options& o, juce::AudioIODevice& device, int rate)
{
    if (o.quiet)
        return;
    std::cerr << "playing on " << o.driver.toUpperCase() << " \"" << device.getName() << "\" at " << rate << " Hz, "
              << device.getCurrentBufferSizeSamples() << " frames per period";
    if (rate != o.rate)
        std::cerr << " (the device's rate, not " << o.rate << " Hz)";
    if (o.buffer != 0 && o.buffer != device.getCurrentBufferSizeSamples())
        std::cerr << " (the device's period, not " << o.buffer << ")";
    std::cerr << "\n";
}

// What was played, and where to resume a session that was stopped.
void reportPlayed (const Options& o, const LivePlayer& player, const SessionClock& clock, Exit code, int xruns, int rate)
{
    const auto played = (double) player.played() / rate;
    if (! o.quiet || xruns > 0 || player.planUnderruns() > 0)
    {
        std::cerr << "played " << formatTime (std::floor (played * 10.0) / 10.0) << " (" << player.played() << " frames)"
                  << (code == interrupted ? " (stopped)" : "") << ", " << xruns << " xrun" << (xruns == 1 ? "" : "s");
        if (player.planUnderruns() > 0)
            std::cerr << ", " << player.planUnderruns() << " periods partly silent (the player fell behind)";
        std::cerr << "\n";
    }
    if (code == interrupted)
        std::cerr << "to resume: --from " << formatTime ((double) resumePoint (player, clock) / rate) << "\n";
}

int run (const Options& o)
{
    if (o.listDevices)
        return listDevices (o);

    const Sleeper sleeper;
    checkOutputs (o);
    const auto settings = readStartingSettings (o);
    auto device = openOutputDevice (o.driver, o.device, o.rate, o.buffer);
    const auto rate = juce::roundToInt (device->getCurrentSampleRate());
    reportDevice (o, *device, rate);

    Session session (o, settings, rate);
    if (o.plot != juce::File())
        writePlot (o.plot, planOf (o, plotTitle (o), Engine (session.host, session.automation, session.total), session.fades, rate));

    AudioRing ring (aheadFrames (rate, o.block));
    LivePlayer player (ring, (int) std::llround (o.stopFade * rate));
    Performance performance (session, o.loop);
    Feeder feeder (performance, ring, player, o.block);
    const SessionClock clock { session.from, session.total };
    feeder.topUp();

    StatusDisplay status (o, performance.plan(), clock, device->getCurrentSampleRate());
    Outcome outcome;
    device->start (&player);
    const auto close = [&] (double seconds) {
        player.closing();
        const auto name = device->getName();
        if (letGo (std::move (device), seconds))
            return;
        // Whatever still runs may call into what would be freed on the way out: nothing is.
        status.clear();
        _exit (reportFailure (Command::play, deviceLost, lostMessage (name)));
    };
    try
    {
        outcome = keepPlaying (*device, player, feeder, ring, status, o, sleeper);
    }
    catch (...)
    {
        close (letGoSeconds);
        throw;
    }
    const auto xruns = device->getXRunCount();
    close (outcome.code == deviceLost ? letGoLostSeconds : letGoSeconds);
    status.clear();

    if (outcome.code != ok && outcome.code != interrupted)
        fail (outcome.code, outcome.message);
    reportPlayed (o, player, clock, outcome.code, xruns, rate);
    return outcome.code;
}
} // namespace
} // namespace play

int main (int argc, char** argv)
{
    // A device that writes into a pipe (ALSA's file plug-in) whose reader has gone fails its writes:
    // the watchdog ends the player with its own exit code, where SIGPIPE would kill it silently.
    std::signal (SIGPIPE, SIG_IGN);
    return session::runCommand (argc, argv, session::Command::play, play::help, play::run);
}
