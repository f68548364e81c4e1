#include "LivePlayer.h"

#include <cmath>
#include <limits>

namespace play
{
BlockQueue::BlockQueue (int capacity, int numLanes)
    : lanes (numLanes), fifo (capacity + 1), blocks ((size_t) capacity + 1),
      values ((size_t) (capacity + 1) * (size_t) juce::jmax (1, numLanes))
{}

//==================================================================================================
BlockPlanner::BlockPlanner (OfflineHost& host, const Automation& automation, BlockQueue& queueIn, juce::int64 total, bool loop)
    : engine (host, automation, total, loop), queue (queueIn)
{}

void BlockPlanner::topUp()
{
    while (! engine.finished() && queue.push ([this] (PlannedBlock& b, float* values) { engine.next (b, values); }))
    {}
}

//==================================================================================================
LivePlayer::LivePlayer (OfflineHost& hostIn, const Automation& automationIn, BlockQueue& queueIn, const Fades& fadesIn, int stopFadeSamples)
    : host (hostIn), queue (queueIn), fades (fadesIn), stopFadeLength (juce::jmax (1, stopFadeSamples)), automation (automationIn),
      block (host.numChannels(), host.blockSize())
{}

bool LivePlayer::startNextBlock()
{
    if (lastBlock)
        return false;

    const auto popped = queue.pop ([this] (const PlannedBlock& b, const float* values) {
        automation.send (values);

        host.playBlock (block, b.numSamples, b.position);
        for (int ch = 0; ch < 2; ++ch)
            if (! allFinite (block.getReadPointer (ch), b.numSamples))
            {
                nonFinite = true;
                block.clear();
            }
        fades.apply (block, b.numSamples, b.position);

        blockLength = left = b.numSamples;
        blockPosition = b.position;
        lastBlock = b.last;
        passNow.store (b.pass, std::memory_order_relaxed);
        toneNow.store (b.tone, std::memory_order_relaxed);
        beatNow.store (b.beat, std::memory_order_relaxed);
        levelNow.store (b.levelDb, std::memory_order_relaxed);
    });
    if (! popped)
        ++underruns; // the planner has fallen behind: this period ends in silence
    return popped;
}

void LivePlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    if (stopAsked && stopFadeLeft < 0)
        stopFadeLeft = stopFadeLength;

    int done = 0;
    while (done < numSamples && ! silent && stopFadeLeft != 0 && ! nonFinite)
    {
        if (left == 0 && ! startNextBlock())
        {
            if (lastBlock)
                silent = true;
            break;
        }
        auto n = juce::jmin (left, numSamples - done);
        if (stopFadeLeft > 0)
            n = juce::jmin (n, stopFadeLeft);
        const auto from = blockLength - left;
        for (int ch = 0; ch < juce::jmin (2, numOutputs); ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::copy (outputs[ch] + done, block.getReadPointer (ch, from), n);

        if (stopFadeLeft > 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto gain = fadeShape ((double) (stopFadeLeft - 1 - i) / (double) stopFadeLength);
                for (int ch = 0; ch < juce::jmin (2, numOutputs); ++ch)
                    if (outputs[ch] != nullptr)
                        outputs[ch][done + i] *= gain;
            }
            stopFadeLeft -= n;
        }
        left -= n;
        done += n;
        playing.store (blockPosition + (blockLength - left), std::memory_order_relaxed);
    }
    if (stopFadeLeft == 0 || nonFinite)
        silent = true;

    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch] + (ch < 2 ? done : 0), numSamples - (ch < 2 ? done : 0));
}

void LivePlayer::audioDeviceStopped()
{
    if (! closingOnPurpose)
        deviceGone = true;
}

void LivePlayer::audioDeviceError (const juce::String&) { deviceGone = true; }
} // namespace play
