// Playing a session live: the session is played seconds ahead on the main thread, through the same
// Performance the render writes from, into a ring of samples; the device's callback only copies them
// out, fades out on a stop and counts frames. So the callback neither allocates, locks nor waits, it
// costs next to nothing, and the main thread sleeps between top-ups instead of polling.
#pragma once

#include "session/Performance.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <limits>

namespace play
{
// Two channels of samples from one writer thread to one reader thread, without a lock.
class AudioRing
{
public:
    explicit AudioRing (int capacityFrames);

    int capacity() const { return fifo.getTotalSize() - 1; }
    int numReady() const { return fifo.getNumReady(); }
    int freeSpace() const { return fifo.getFreeSpace(); }

    // The writer's: the first `n` frames of `source`'s two channels; the caller checks the room.
    void write (const juce::AudioBuffer<float>& source, int n);
    // The reader's: up to `n` frames into `left` and `right`; how many there were.
    int read (float* left, float* right, int n);

private:
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> samples;
};

// The device's callback: plays the ring's samples in the device's periods, whatever their size.
class LivePlayer final : public juce::AudioIODeviceCallback
{
public:
    LivePlayer (AudioRing&, int stopFadeSamples);

    // --- the audio thread
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override;

    // --- any other thread
    // The writer has put the session's last frame into the ring: after `frames` in all, silence.
    void endsAfter (juce::int64 frames) { end.store (frames, std::memory_order_release); }
    // Fades out over the stop fade, then plays silence.
    void stop() { stopAsked = true; }
    // Stopped by stop(), or the session played to its end: only silence follows.
    bool isSilent() const { return silent; }
    bool wasStopped() const { return stopAsked; }
    // Frames played since the start, when the stop fade began (-1 before it).
    juce::int64 played() const { return playedFrames.load (std::memory_order_relaxed); }
    juce::int64 stoppedAt() const { return stopFrom.load (std::memory_order_relaxed); }
    // The device stopped calling or reported an error without being asked to.
    bool deviceFailed() const { return deviceGone; }
    // The device is being closed on purpose: its stop is no failure.
    void closing() { closingOnPurpose = true; }
    int callbacks() const { return callbackCount.load (std::memory_order_relaxed); }
    // Periods that found the ring empty before the end: the main thread fell behind.
    int planUnderruns() const { return underruns.load (std::memory_order_relaxed); }

private:
    AudioRing& ring;
    const int stopFadeLength;
    int stopFadeLeft = -1; // counts down once stopping

    std::atomic<bool> stopAsked { false }, silent { false }, deviceGone { false }, closingOnPurpose { false };
    std::atomic<int> callbackCount { 0 }, underruns { 0 };
    std::atomic<juce::int64> playedFrames { 0 }, stopFrom { -1 }, end { std::numeric_limits<juce::int64>::max() };
};

// The main thread's part: plays the session through the Performance into the ring, as far ahead as
// it holds, and tells the player where the session ends.
class Feeder
{
public:
    Feeder (session::Performance&, AudioRing&, LivePlayer&, int blockSize);

    // Plays blocks while the ring has room for a whole one, at most `most` of them. Fails as
    // Performance::next does.
    void topUp (int most = std::numeric_limits<int>::max());
    bool ended() const { return done; }

private:
    session::Performance& performance;
    AudioRing& ring;
    LivePlayer& player;
    const int blockSize;
    juce::AudioBuffer<float> block;
    juce::int64 written = 0;
    bool done = false;
};

// Where the session stands after `played` frames of a performance that started at `from`: with
// --loop, the first pass runs from `from` to the end, and each one after from the start.
struct SessionClock
{
    juce::int64 from, total;

    juce::int64 positionAfter (juce::int64 played) const;
    int passAfter (juce::int64 played) const;
};
} // namespace play
