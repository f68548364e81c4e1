// Playing a session live: the blocks are planned on the message thread (automation values turned
// into the plug-in's own values, which asks the plug-in and so may allocate) and played in the
// device's audio callback, which neither allocates, locks nor touches a file.
#pragma once

#include "Engine.h"
#include "Fades.h"
#include "Host.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace play
{
using namespace session;

// The planned blocks, from the message thread to the audio thread, without a lock.
class BlockQueue
{
public:
    BlockQueue (int capacity, int numLanes);

    int numLanes() const { return lanes; }
    int capacity() const { return fifo.getTotalSize() - 1; }
    int numReady() const { return fifo.getNumReady(); }

    // Each lane's plug-in value for the block, NaN where it stays as it was.
    template <typename Fill>
    bool push (Fill&& fill)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 == 0)
            return false;
        fill (blocks[(size_t) scope.startIndex1], values.data() + (size_t) scope.startIndex1 * (size_t) lanes);
        return true;
    }

    template <typename Use>
    bool pop (Use&& use)
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 == 0)
            return false;
        use (blocks[(size_t) scope.startIndex1], values.data() + (size_t) scope.startIndex1 * (size_t) lanes);
        return true;
    }

private:
    const int lanes;
    juce::AbstractFifo fifo;
    std::vector<PlannedBlock> blocks;
    std::vector<float> values;
};

// Plans the blocks of a session into the queue, as far ahead as it holds; once through without
// --loop, again and again with it.
class BlockPlanner
{
public:
    BlockPlanner (OfflineHost&, const Automation&, BlockQueue&, juce::int64 total, bool loop);

    void topUp();
    bool plannedToTheEnd() const { return engine.finished(); }

private:
    Engine engine;
    BlockQueue& queue;
};

// The device's callback: plays the planned blocks, in the device's periods, whatever their size.
class LivePlayer final : public juce::AudioIODeviceCallback
{
public:
    LivePlayer (OfflineHost&, const Automation&, BlockQueue&, const Fades&, int stopFadeSamples);

    // --- the audio thread
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override;

    // --- any other thread
    // Fades out over the stop fade, then plays silence.
    void stop() { stopAsked = true; }
    // Stopped by stop(), or the session played to its end: only silence follows.
    bool isSilent() const { return silent; }
    bool wasStopped() const { return stopAsked; }
    // The device stopped calling or reported an error without being asked to.
    bool deviceFailed() const { return deviceGone; }
    // The device is being closed on purpose: its stop is no failure.
    void closing() { closingOnPurpose = true; }
    bool playedNonFinite() const { return nonFinite; }
    int callbacks() const { return callbackCount; }
    int planUnderruns() const { return underruns; }

    juce::int64 position() const { return playing; }
    int pass() const { return passNow; }
    float tone() const { return toneNow; }
    float beat() const { return beatNow; }
    float levelDb() const { return levelNow; }

private:
    bool startNextBlock();

    OfflineHost& host;
    BlockQueue& queue;
    const Fades fades;
    const int stopFadeLength;
    const Automation& automation;
    juce::AudioBuffer<float> block;
    int blockLength = 0, left = 0;
    int stopFadeLeft = -1; // counts down once stopping
    bool lastBlock = false;
    juce::int64 blockPosition = 0;

    std::atomic<bool> stopAsked { false }, silent { false }, deviceGone { false }, closingOnPurpose { false }, nonFinite { false };
    std::atomic<int> callbackCount { 0 }, underruns { 0 }, passNow { 0 };
    std::atomic<juce::int64> playing { 0 };
    std::atomic<float> toneNow { 0.0f }, beatNow { 0.0f }, levelNow { 0.0f };
};
} // namespace play
