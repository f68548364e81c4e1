// zelvora-play: plays a session live through the sound card: the plug-in hosted as zelvora-render
// hosts it, with the same options and session files, played seconds ahead of the audio device;
// a status line on a terminal; a stop that fades out instead of clicking, and says where to resume.
#include "Device.h"
#include "LivePlayer.h"
#include "Plot.h"
#include "Skeleton.h"
#include "Status.h"
#include "Watch.h"

#include <cmath>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace play
{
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
resume from with --from; a session that ends plays its own --fade-out. Options of zelvora-render
only (--bits, --type, --save-state, ...) are passed over in session files. Points change parameters between blocks, as in the render.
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

// The status line while the device plays, and the stop signal passed on.
class Terminal final : public Watcher
{
public:
    Terminal (const LivePlayer& p, const Engine& e, const SessionClock& c, const Options& opt, int rateIn, bool show, const Sleeper& s)
        : player (p), plan (e), clock (c), o (opt), rate (rateIn), showStatus (show), sleeper (s)
    {}

    bool stopAsked() override { return stopSignal != 0; }

    double wake (double now) override
    {
        if (! showStatus)
            return now + 1.0e9;
        if (now >= nextStatusAt)
        {
            nextStatusAt = now + 0.1;
            const auto played = player.played();
            const auto position = clock.positionAfter (played);
            const auto held = plan.heldAt (position);
            Status s;
            s.elapsed = (double) position / rate;
            s.total = o.seconds;
            s.pass = clock.passAfter (played);
            s.looping = o.loop;
            s.tone = held.tone;
            s.beat = held.beat;
            s.levelDb = held.levelDb;
            std::cerr << "\r" << statusLine (s, terminalWidth()) << "\x1b[K" << std::flush;
        }
        return nextStatusAt;
    }

    void sleep (double seconds) override { sleeper.sleep (seconds); }

private:
    const LivePlayer& player;
    const Engine& plan;
    const SessionClock& clock;
    const Options& o;
    const int rate;
    const bool showStatus;
    const Sleeper& sleeper;
    double nextStatusAt = 0.0;
};

int run (const Options& o)
{
    if (o.listDevices)
    {
        const auto names = listOutputDevices (o.driver);
        for (int i = 0; i < names.size(); ++i)
            std::cout << names[i] << (i == 0 ? "  (default)" : "") << "\n";
        return ok;
    }

    const Sleeper sleeper;
    if (o.plot != juce::File())
        checkPlotFile (o.plot);
    const auto settings = readStartingSettings (o);
    const auto device = openOutputDevice (o.driver, o.device, o.rate, o.buffer);
    const auto rate = juce::roundToInt (device->getCurrentSampleRate());
    if (! o.quiet)
    {
        std::cerr << "playing on " << o.driver.toUpperCase() << " \"" << device->getName() << "\" at " << rate << " Hz, "
                  << device->getCurrentBufferSizeSamples() << " frames per period";
        if (rate != o.rate)
            std::cerr << " (the device's rate, not " << o.rate << " Hz)";
        if (o.buffer != 0 && o.buffer != device->getCurrentBufferSizeSamples())
            std::cerr << " (the device's period, not " << o.buffer << ")";
        std::cerr << "\n";
    }

    Session session (o, settings, rate);
    if (o.plot != juce::File())
        writePlot (o.plot, planOf (o, Engine (session.host, session.automation, session.total), session.fades, rate));

    AudioRing ring (aheadFrames (rate, o.block));
    LivePlayer player (ring, (int) std::llround (o.stopFade * rate));
    Performance performance (session, o.loop);
    Feeder feeder (performance, ring, player, o.block);
    const SessionClock clock { session.from, session.total };
    feeder.topUp();

    const auto showStatus = ! o.quiet && isatty (STDERR_FILENO);
    Outcome outcome;
    device->start (&player);
    const auto close = [&] {
        player.closing();
        device->stop();
        device->close();
    };
    try
    {
        Terminal terminal (player, performance.plan(), clock, o, rate, showStatus, sleeper);
        outcome = keepPlaying (*device, player, feeder, ring, o.stopFade, terminal);
    }
    catch (...)
    {
        close();
        throw;
    }
    const auto xruns = device->getXRunCount();
    close();
    if (showStatus)
        std::cerr << "\r\x1b[K" << std::flush;

    if (outcome.code != ok && outcome.code != interrupted)
        fail (outcome.code, outcome.message);

    const auto played = (double) player.played() / rate;
    if (! o.quiet || xruns > 0 || player.planUnderruns() > 0)
    {
        std::cerr << "played " << formatTime (std::floor (played * 10.0) / 10.0) << " (" << player.played() << " frames)"
                  << (outcome.code == interrupted ? " (stopped)" : "") << ", " << xruns << " xrun" << (xruns == 1 ? "" : "s");
        if (player.planUnderruns() > 0)
            std::cerr << ", " << player.planUnderruns() << " periods partly silent (the player fell behind)";
        std::cerr << "\n";
    }
    if (outcome.code == interrupted)
        std::cerr << "to resume: --from " << formatTime ((double) resumePoint (player, clock) / rate) << "\n";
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
