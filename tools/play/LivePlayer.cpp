/*
 * Carries a performance from the thread that renders it to the audio device. Feeder renders blocks
 * and writes them into an AudioRing, and LivePlayer's callback reads them out, fading at a stop
 * and filling with silence whatever is missing. When the performance runs out, Feeder tells the
 * player how many frames were written, so it can fall silent after the last one. SessionClock
 * turns a count of played frames into a position and a pass of the looping session.
 */
#include "play/LivePlayer.h"

namespace play
{
using namespace session;

// The FIFO keeps one slot empty to tell full from empty, hence the extra frame.
AudioRing::AudioRing (int capacityFrames) : fifo (capacityFrames + 1), samples (2, capacityFrames + 1) {}

void AudioRing::write (const juce::AudioBuffer<float>& source, int n)
{
    // The range may wrap: with 10 slots, 5 frames from index 8 go to 8 and 9, then 0 to 2. The
    // frames count as written when the scope ends, after the copying.
    const auto scope = fifo.write (n);
    for (int ch = 0; ch < 2; ++ch)
    {
        if (scope.blockSize1 > 0)
            samples.copyFrom (ch, scope.startIndex1, source, ch, 0, scope.blockSize1);
        if (scope.blockSize2 > 0)
            samples.copyFrom (ch, scope.startIndex2, source, ch, scope.blockSize1, scope.blockSize2);
    }
}

int AudioRing::read (float* left, float* right, int n)
{
    // Yields fewer than n frames when fewer are ready. A null channel is skipped, but its frames
    // are used up all the same.
    const auto scope = fifo.read (n);
    float* const to[] { left, right };
    for (int ch = 0; ch < 2; ++ch)
        if (to[ch] != nullptr)
        {
            if (scope.blockSize1 > 0)
                juce::FloatVectorOperations::copy (to[ch], samples.getReadPointer (ch, scope.startIndex1), scope.blockSize1);
            if (scope.blockSize2 > 0)
                juce::FloatVectorOperations::copy (to[ch] + scope.blockSize1, samples.getReadPointer (ch, scope.startIndex2),
                                                   scope.blockSize2);
        }
    return scope.blockSize1 + scope.blockSize2;
}

//==================================================================================================
LivePlayer::LivePlayer (AudioRing& ringIn, int stopFadeSamples) : ring (ringIn), stopFadeLength (juce::jmax (1, stopFadeSamples)) {}

void LivePlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    auto playedNow = playedFrames.load (std::memory_order_relaxed);
    // A negative stopFadeLeft means that no fade has begun, so a stop is taken up once.
    if (stopAsked && stopFadeLeft < 0)
    {
        stopFadeLeft = stopFadeLength;
        stopFrom.store (playedNow, std::memory_order_relaxed);
    }

    int done = 0;
    if (! silent)
    {
        const auto toEnd = end.load (std::memory_order_acquire) - playedNow;
        auto wanted = (int) juce::jmin ((juce::int64) numSamples, toEnd);
        if (stopFadeLeft >= 0)
            wanted = juce::jmin (wanted, stopFadeLeft);
        float* left = numOutputs > 0 ? outputs[0] : nullptr;
        float* right = numOutputs > 1 ? outputs[1] : nullptr;
        done = ring.read (left, right, wanted);
        if (done < wanted)
            underruns.fetch_add (1, std::memory_order_relaxed); // the main thread fell behind: the period ends in silence

        if (stopFadeLeft >= 0)
        {
            for (int i = 0; i < done; ++i)
            {
                // With a length of 4 the fade passes 3/4, 2/4, 1/4 and 0 to fadeShape(), so it
                // ends on 0. The count carries over when the fade spans several callbacks.
                const auto gain = fadeShape ((double) (stopFadeLeft - 1 - i) / (double) stopFadeLength);
                for (auto* channel : { left, right })
                    if (channel != nullptr)
                        channel[i] *= gain;
            }
            stopFadeLeft -= done;
        }
        // Only frames read from the ring count, so silence during an underrun does not move the
        // position.
        playedNow += done;
        playedFrames.store (playedNow, std::memory_order_relaxed);
        if (stopFadeLeft == 0 || playedNow >= end.load (std::memory_order_acquire))
            silent = true;
    }

    // The first two channels keep the frames just played and are cleared after them; further
    // channels are cleared whole.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch] + (ch < 2 ? done : 0), numSamples - (ch < 2 ? done : 0));
}

void LivePlayer::audioDeviceStopped()
{
    // A stop is also reported when the player closes the device itself, which must not pass for a
    // lost one.
    if (! closingOnPurpose)
        deviceGone = true;
}

void LivePlayer::audioDeviceError (const juce::String&) { deviceGone = true; }

//==================================================================================================
Feeder::Feeder (Performance& p, AudioRing& r, LivePlayer& pl, int blockSizeIn)
    : performance (p), ring (r), player (pl), blockSize (blockSizeIn), block (2, blockSizeIn)
{}

void Feeder::topUp (int most)
{
    PlannedBlock b;
    // A whole block must fit before it is rendered, since the ring would cut short what it cannot
    // hold. `most` bounds the work of one call.
    for (int n = 0; n < most && ! done && ring.freeSpace() >= blockSize; ++n)
    {
        if (! performance.next (b, block))
        {
            done = true;
            player.endsAfter (written);
            break;
        }
        ring.write (block, b.numSamples);
        written += b.numSamples;
    }
}

//==================================================================================================
juce::int64 SessionClock::positionAfter (juce::int64 played) const
{
    // The first pass starts at `from`, later ones at 0. With a total of 1000 and `from` 300, 699
    // played frames give 999, 700 give 0 and 1750 give 50.
    const auto firstPass = total - from;
    return played < firstPass ? from + played : (played - firstPass) % juce::jmax ((juce::int64) 1, total);
}

int SessionClock::passAfter (juce::int64 played) const
{
    const auto firstPass = total - from;
    // With the same numbers, 700 played frames give pass 1 and 1750 give pass 2. The lower limit
    // of 1 avoids dividing by zero for an empty session.
    return played < firstPass ? 0 : 1 + (int) ((played - firstPass) / juce::jmax ((juce::int64) 1, total));
}
} // namespace play
