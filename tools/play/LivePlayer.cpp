#include "LivePlayer.h"

#include <cmath>
#include <limits>

namespace play
{
BlockQueue::BlockQueue (int capacity, int numLanes)
    : lanes (numLanes), fifo (capacity + 1), blocks ((size_t) capacity + 1), values ((size_t) (capacity + 1) * (size_t) juce::jmax (1, numLanes))
{
}

//==================================================================================================
BlockPlanner::BlockPlanner (OfflineHost& host, const Automation& automationIn, BlockQueue& queueIn, juce::int64 totalIn, bool loopIn)
    : automation (automationIn), queue (queueIn), total (totalIn), loop (loopIn), block (host.blockSize()),
      tone (host.findParameter ("baseFreq")), beat (host.findParameter ("binauralFreq")), level (host.findParameter ("levelDb"))
{
    // What the plug-in holds once the automation's start has been brought to it.
    for (int lane = 0; lane < automation.numLanes(); ++lane)
        sent.push_back (automation.laneParameter (lane).current());
}

void BlockPlanner::topUp()
{
    while (! done)
    {
        const auto planned = queue.push ([this] (PlannedBlock& b, float* values) {
            // As the render does: a block ends at the next point, and a glide's value for a block is
            // the one at its middle; a value is sent only when it changes.
            const auto n = (int) juce::jmin ((juce::int64) block, automation.nextPointAfter (position) - position);
            const auto middle = position + n / 2;
            for (int lane = 0; lane < automation.numLanes(); ++lane)
            {
                const auto v = automation.laneValueAt (lane, middle);
                values[lane] = juce::exactlyEqual (v, sent[(size_t) lane]) ? std::numeric_limits<float>::quiet_NaN()
                                                                         : automation.laneParameter (lane).normalisedFor (v);
                sent[(size_t) lane] = v;
            }
            b.position = position;
            b.numSamples = n;
            b.pass = pass;
            b.tone = (float) automation.planned (tone, middle);
            b.beat = (float) automation.planned (beat, middle);
            b.levelDb = (float) automation.planned (level, middle);

            position += n;
            b.last = position >= total && ! loop;
            if (position >= total)
            {
                position = 0;
                ++pass;
                done = ! loop;
            }
        });
        if (! planned)
            return;
    }
}

//==================================================================================================
LivePlayer::LivePlayer (OfflineHost& hostIn, const Automation& automation, BlockQueue& queueIn, const Fades& fadesIn, int stopFadeSamples)
    : host (hostIn), queue (queueIn), fades (fadesIn), stopFadeLength (juce::jmax (1, stopFadeSamples)),
      block (host.numChannels(), host.blockSize())
{
    for (int lane = 0; lane < automation.numLanes(); ++lane)
        targets.push_back (&automation.laneParameter (lane).underlying());
}

bool LivePlayer::startNextBlock()
{
    if (lastBlock)
        return false;

    const auto popped = queue.pop ([this] (const PlannedBlock& b, const float* values) {
        for (size_t lane = 0; lane < targets.size(); ++lane)
            if (! std::isnan (values[lane]))
                targets[lane]->setValue (values[lane]);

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
        ++underruns;  // the planner has fallen behind: this period ends in silence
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

void LivePlayer::audioDeviceError (const juce::String&)
{
    deviceGone = true;
}
} // namespace play
