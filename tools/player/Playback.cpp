#include "player/Playback.h"

#include "play/Device.h"
#include "play/Watchdog.h"

#include <cmath>

namespace player
{
using namespace play;

// The volume over the player's samples, gliding across each period from where the last one left
// it. At 0 dB it leaves the samples as they are, bit for bit.
class Playback::Gain final : public juce::AudioIODeviceCallback
{
public:
    Gain (LivePlayer& p, const std::atomic<float>& t) : player (p), target (t), current (t.load()) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        const auto wanted = target.load (std::memory_order_relaxed);
        if (juce::exactlyEqual (current, 1.0f) && juce::exactlyEqual (wanted, 1.0f))
            return;
        const auto step = (wanted - current) / (float) juce::jmax (1, numSamples);
        for (int ch = 0; ch < numOutputs; ++ch)
            if (auto* out = outputs[ch])
                for (int i = 0; i < numSamples; ++i)
                    out[i] *= current + step * (float) (i + 1);
        current = wanted;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { player.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { player.audioDeviceError (message); }

private:
    LivePlayer& player;
    const std::atomic<float>& target;
    float current;
};

//==================================================================================================
class Playback::Run final : public juce::Thread
{
public:
    Run (juce::AsyncUpdater& ownerIn, juce::AudioIODevice& d, std::unique_ptr<PreparedRun> p, const std::atomic<float>& volume)
        : juce::Thread ("player ahead"), owner (ownerIn), device (d), prepared (std::move (p)),
          ring (aheadFrames (prepared->rate, prepared->block)), player (ring, (int) std::llround (prepared->stopFade * prepared->rate)),
          feeder (prepared->performance(), ring, player, prepared->block), clock { prepared->from, prepared->total }, gain (player, volume)
    {}

    ~Run() override { stopThread (3000); }

    void askToStop()
    {
        stopFlag = true;
        wakeUp.signal();
    }
    void askToEndThisPass()
    {
        endPass = true;
        wakeUp.signal();
    }

    bool isStopping() const { return stopFlag || player.wasStopped(); }
    bool isFinished() const { return finished; }
    const Outcome& outcome() const { return result; }
    double position() const
    {
        return (double) (isStopping() ? resumePoint (player, clock) : clock.positionAfter (player.played())) / prepared->rate;
    }

private:
    void run() override
    {
        try
        {
            topUp();
            device.start (&gain);
            result = keepPlaying();
        }
        catch (const session::Failure& failure)
        {
            result = { failure.code, failure.message };
        }
        catch (const std::exception& e)
        {
            result = { session::renderFailed, juce::String ("internal error: ") + e.what() };
        }
        player.closing();
        device.stop();
        finished = true;
        owner.triggerAsyncUpdate();
    }

    // zelvora-play's loop, with the window's stop and end of a pass, and a sleep its thread can cut.
    Outcome keepPlaying()
    {
        Watchdog watchdog (device, player, secondsNow());
        Pacing pacing (device, player, ring, feeder, prepared->stopFade, secondsNow());
        const Outcome lost { session::deviceLost, lostMessage (device.getName()) };
        for (;;)
        {
            topUp();
            const auto now = secondsNow();
            if (stopFlag && ! player.wasStopped())
                player.stop();
            endPassIfAsked();
            if (watchdog.deviceLost (now))
                return lost;
            const auto wait = pacing.nextWake (now);
            // A failing device takes what is left of a short session in about a second: no end.
            if (! wait)
                return watchdog.failingNow() ? lost : Outcome { player.wasStopped() ? session::interrupted : session::ok, {} };
            wakeUp.wait (juce::jmax (0.002, *wait) * 1000.0);
        }
    }

    // A looping performance asked to end: its pass ends at the session's end, with its fade-out.
    void endPassIfAsked()
    {
        if (endPass && prepared->loop && ! endSet)
        {
            const auto firstPass = prepared->total - prepared->from;
            player.endsAfter (firstPass + (juce::int64) clock.passAfter (player.played()) * prepared->total);
            endSet = true;
        }
    }

    // The plug-in's host converts each automated value on the message thread, which every block
    // would wake in turn: a few blocks under one lock wake it once, and hold the window up for no
    // more than a few milliseconds.
    void topUp()
    {
        while (! feeder.ended() && ring.freeSpace() >= prepared->block)
        {
            const juce::MessageManagerLock lock (this);
            if (! lock.lockWasGained())
                return;
            feeder.topUp (blocksPerLock);
        }
    }

    static constexpr int blocksPerLock = 16;

    juce::AsyncUpdater& owner;
    juce::AudioIODevice& device;
    std::unique_ptr<PreparedRun> prepared;
    AudioRing ring;
    LivePlayer player;
    Feeder feeder;
    const SessionClock clock;
    Gain gain;
    juce::WaitableEvent wakeUp;
    std::atomic<bool> stopFlag { false }, endPass { false }, finished { false };
    bool endSet = false;
    Outcome result;
};

//==================================================================================================
Playback::Playback() = default;

Playback::~Playback()
{
    cancelPendingUpdate();
    if (run != nullptr)
        run->askToStop();
    run.reset();
    closeDevice();
}

juce::String Playback::openDevice (const juce::String& driver, const juce::String& name, int rate, int buffer)
{
    if (device != nullptr && driver == openDriver && name == openName)
        return {};
    closeDevice();
    try
    {
        device = openOutputDevice (driver, name, rate, buffer);
        openDriver = driver;
        openName = name;
        return {};
    }
    catch (const session::Failure& failure)
    {
        return failure.message;
    }
}

void Playback::closeDevice()
{
    jassert (run == nullptr);
    if (device != nullptr)
        device->close();
    device.reset();
}

int Playback::deviceRate() const { return device != nullptr ? juce::roundToInt (device->getCurrentSampleRate()) : 0; }
juce::String Playback::deviceName() const { return device != nullptr ? device->getName() : juce::String(); }

void Playback::start (std::unique_ptr<PreparedRun> prepared)
{
    jassert (device != nullptr && run == nullptr);
    juce::AsyncUpdater& updater = *this;
    run = std::make_unique<Run> (updater, *device, std::move (prepared), volume);
    run->startThread (juce::Thread::Priority::high);
}

void Playback::stop()
{
    if (run != nullptr)
        run->askToStop();
}

void Playback::endAfterThisPass()
{
    if (run != nullptr)
        run->askToEndThisPass();
}

bool Playback::stopping() const { return run != nullptr && run->isStopping(); }

double Playback::position() const { return run != nullptr ? run->position() : 0.0; }

void Playback::setVolume (double dB) { volume = dB >= 0.0 ? 1.0f : (float) std::pow (10.0, dB / 20.0); }

void Playback::handleAsyncUpdate()
{
    if (run == nullptr || ! run->isFinished())
        return;
    run->stopThread (3000);
    const auto outcome = run->outcome();
    const auto at = run->position();
    run.reset();
    // A device is opened for each run: stopping ends some for good (a JACK client deactivates),
    // and one that went away is looked for again on the next Play.
    closeDevice();
    if (onEnded)
        onEnded (outcome.code, outcome.message, at);
}
} // namespace player
