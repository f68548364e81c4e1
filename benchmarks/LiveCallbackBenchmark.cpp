// What the player's audio callback costs per device period, on the JACK server named by
// JACK_DEFAULT_SERVER (benchmarks/live_callback.sh starts jackd's dummy back end for it): a session
// that glides (examples/descent.session, looped) played for SECONDS, every callback timed. Prints the
// period, the median, 99th percentile and worst cost, each as a share of the period, and the xruns.
// With SESSION-FILE "-", a callback that only writes silence, through the same device layer: the
// xruns the machine causes on its own. A benchmark: it never fails on a figure.
//   zelvora_live_benchmark SESSION-FILE|- SECONDS
#include "play/Device.h"
#include "play/LivePlayer.h"
#include "cli/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>

using namespace play;
using namespace session;

namespace
{
double now()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t); // vDSO: no system call on the audio thread
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Times the player's callback, into room made before the device starts.
struct Timed final : juce::AudioIODeviceCallback
{
    Timed (juce::AudioIODeviceCallback& p, size_t room) : player (p) { seconds.reserve (room); }

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = now();
        player.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
        if (seconds.size() < seconds.capacity())
            seconds.push_back (now() - start);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { player.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }

    juce::AudioIODeviceCallback& player;
    std::vector<double> seconds;
};

struct Silence final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOut; ++ch)
            juce::FloatVectorOperations::clear (out[ch], n);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

void report (const juce::String& what, std::vector<double> t, int period, int rate, double seconds, int xruns)
{
    t.erase (t.begin(), t.begin() + (std::ptrdiff_t) std::min<size_t> (t.size(), 10)); // the first callbacks warm caches up
    std::sort (t.begin(), t.end());
    const auto periodSeconds = (double) period / rate;
    const auto share
        = [&] (double s) { return juce::String (1.0e6 * s, 1) + " us (" + juce::String (100.0 * s / periodSeconds, 2) + " %)"; };
    std::cout << what << ", period " << period << " frames (" << juce::String (1000.0 * periodSeconds, 2) << " ms) at " << rate << " Hz, "
              << t.size() << " callbacks over " << seconds << " s: median " << share (t[t.size() / 2]) << ", 99th percentile "
              << share (t[t.size() * 99 / 100]) << ", worst " << share (t.back()) << "; xruns " << xruns;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace play;
    if (argc != 3)
    {
        std::cerr << "usage: zelvora_live_benchmark SESSION-FILE|- SECONDS\n";
        return 2;
    }
    const auto seconds = std::atof (argv[2]);
    try
    {
        juce::ScopedJuceInitialiser_GUI juceRunning;
        if (juce::String (argv[1]) == "-")
        {
            const auto device = openOutputDevice ("jack", {}, 48000, 0);
            Silence silence;
            Timed timed (silence, (size_t) (seconds * device->getCurrentSampleRate() / device->getCurrentBufferSizeSamples()) + 1000);
            device->start (&timed);
            std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
            const auto xruns = device->getXRunCount();
            device->stop();
            device->close();
            report ("silence only", timed.seconds, device->getCurrentBufferSizeSamples(), juce::roundToInt (device->getCurrentSampleRate()),
                    seconds, xruns);
            std::cout << "\n";
            return 0;
        }
        const auto o
            = parseArguments ({ "--session", argv[1], "--loop", "--quiet" }, juce::File::getCurrentWorkingDirectory(), Command::play);
        const auto device = openOutputDevice ("jack", {}, o.rate, 0);
        const auto rate = juce::roundToInt (device->getCurrentSampleRate());
        const auto period = device->getCurrentBufferSizeSamples();

        Session session (o, readStartingSettings (o), rate);
        AudioRing ring (4 * rate);
        LivePlayer player (ring, rate);
        Performance performance (session, true);
        Feeder feeder (performance, ring, player, o.block);
        feeder.topUp();

        Timed timed (player, (size_t) (seconds * rate / period) + 1000);
        device->start (&timed);
        for (const auto end = now() + seconds; now() < end;)
        {
            feeder.topUp();
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
        }
        player.closing();
        const auto xruns = device->getXRunCount();
        device->stop();
        device->close();

        report ("zelvora-play", timed.seconds, period, rate, seconds, xruns);
        std::cout << "; the ring ran dry " << player.planUnderruns() << " times\n";
        return 0;
    }
    catch (const Failure& f)
    {
        std::cerr << "zelvora_live_benchmark: " << f.message << "\n";
        return f.code;
    }
}
