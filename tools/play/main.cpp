// zelvora-play: plays a session live through the sound card: the plug-in hosted as zelvora-render
// hosts it, with the same options and session files, its blocks played in the audio device's
// callback; a status line on a terminal; a stop that fades out instead of clicking.
#include "Device.h"
#include "LivePlayer.h"
#include "Plot.h"
#include "Skeleton.h"
#include "Status.h"

#include <cmath>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace play
{
namespace
{
const HelpText help { R"(
usage: zelvora-play [options]

Plays a VST3 instrument (by default the ZelvoraFree bundle) live through the sound card: the same
host, options and session files as zelvora-render, with the plug-in's blocks played in the audio
device's callback. zelvora-play --session descent.session plays what
zelvora-render --session descent.session descent.flac writes. On a terminal a status line shows
the time, the tone, the beat and its band, and the level.
)",
                      R"(
Ctrl-C or SIGTERM fades out over --stop-fade before the device closes; a session that ends plays
its own --fade-out. Options of zelvora-render only (--bits, --type, --save-state, ...) are passed
over in session files. Points change parameters between blocks, as in the render.
)" };

int terminalWidth()
{
    winsize size {};
    return ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? (int) size.ws_col : 80;
}

// The message thread's part while the device plays: keeps the plan ahead of the device, shows the
// status, passes a stop on, and watches the device.
class Controller final : private juce::Timer
{
public:
    Controller (juce::AudioIODevice& d, LivePlayer& p, BlockPlanner& pl, double totalSeconds, bool loopIn, bool showStatus)
        : device (d), player (p), planner (pl), total (totalSeconds), loop (loopIn), status (showStatus)
    {
        startTimer (10);
    }

    Exit result = ok;
    juce::String message;

private:
    void timerCallback() override
    {
        planner.topUp();
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (stopSignal != 0 && ! player.wasStopped())
            player.stop();

        // A device that stops calling is gone, whatever it says: allow for a stalled machine.
        const auto period = 1000.0 * device.getCurrentBufferSizeSamples() / device.getCurrentSampleRate();
        if (player.callbacks() != lastCallbacks)
        {
            lastCallbacks = player.callbacks();
            lastCallbackAt = now;
        }
        if (player.deviceFailed() || now - lastCallbackAt > 3000.0 + 4.0 * period)
            return end (deviceLost, "the audio device " + device.getName() + " stopped playing (disconnected, or its server quit)");
        if (player.playedNonFinite())
            return end (renderFailed, "the plug-in played a sample that is no finite number; stopped");

        if (status && now - lastStatusAt >= 100.0)
        {
            lastStatusAt = now;
            Status s;
            s.elapsed = (double) player.position() / device.getCurrentSampleRate();
            s.total = total;
            s.pass = player.pass();
            s.looping = loop;
            s.tone = player.tone();
            s.beat = player.beat();
            s.levelDb = player.levelDb();
            std::cerr << "\r" << statusLine (s, terminalWidth()) << "\x1b[K" << std::flush;
        }

        // Once silent, the device's buffers still hold the end: they play out before it closes.
        if (player.isSilent())
        {
            if (silentSince < 0.0)
                silentSince = now;
            const auto latency = 1000.0 * device.getOutputLatencyInSamples() / device.getCurrentSampleRate();
            if (now - silentSince > latency + 3.0 * period + 20.0)
                return end (player.wasStopped() ? interrupted : ok, {});
        }
    }

    void end (Exit code, const juce::String& why)
    {
        stopTimer();
        result = code;
        message = why;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::AudioIODevice& device;
    LivePlayer& player;
    BlockPlanner& planner;
    const double total;
    const bool loop, status;
    int lastCallbacks = -1;
    double lastCallbackAt = juce::Time::getMillisecondCounterHiRes(), lastStatusAt = 0.0, silentSince = -1.0;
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
    auto& host = session.host;
    auto& automation = session.automation;
    const auto total = session.total;
    const auto& fades = session.fades;

    // Planned seconds ahead, so that a busy message thread never leaves the device without a block.
    const auto capacity = juce::jlimit (64, 1 << 16, (int) (8.0 * rate / o.block) + 2 * (int) o.points.size() + 16);
    BlockQueue queue (capacity, automation.numLanes());
    BlockPlanner planner (host, automation, queue, total, o.loop);
    planner.topUp();

    if (o.plot != juce::File())
        writePlot (o.plot, planOf (o, Engine (host, automation, total), fades, rate));
    LivePlayer player (host, automation, queue, fades, (int) std::llround (o.stopFade * rate));
    host.prepareToPlay();

    const auto showStatus = ! o.quiet && isatty (STDERR_FILENO);
    Controller controller (*device, player, planner, o.seconds, o.loop, showStatus);
    device->start (&player);
    juce::MessageManager::getInstance()->runDispatchLoop();

    player.closing();
    const auto xruns = device->getXRunCount();
    device->stop();
    device->close();
    if (showStatus)
        std::cerr << "\r\x1b[K" << std::flush;

    if (controller.result != ok && controller.result != interrupted)
        fail (controller.result, controller.message);

    const auto played = (double) player.position() / rate + (double) player.pass() * o.seconds;
    if (! o.quiet || xruns > 0 || player.planUnderruns() > 0)
    {
        std::cerr << "played " << formatTime (std::floor (played * 10.0) / 10.0) << (controller.result == interrupted ? " (stopped)" : "")
                  << ", " << xruns << " xrun" << (xruns == 1 ? "" : "s");
        if (player.planUnderruns() > 0)
            std::cerr << ", " << player.planUnderruns() << " periods partly silent (the plan fell behind)";
        std::cerr << "\n";
    }
    return controller.result;
}
} // namespace
} // namespace play

int main (int argc, char** argv) { return session::runCommand (argc, argv, session::Command::play, play::help, play::run); }
