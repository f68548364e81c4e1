// The player's audio callback, driven as a device drives it, on a thread marked as the audio
// thread: it plays what the render writes, sample for sample, in periods of any size; it never
// allocates, frees, locks or touches a file (tests/support/RealtimeWatch counts every such call,
// the hosted plug-in's included); a stop fades out; --loop starts the session again.
#include "LivePlayer.h"
#include "Performance.h"
#include "Skeleton.h"

#include "../support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace play;

namespace
{
constexpr int rate = 48000;

juce::StringArray withBuiltBundle (juce::StringArray args)
{
    args.insert (0, "--plugin");
    args.insert (1, ZELVORA_BUNDLE);
    return args;
}

// A session as the commands set it up, from their options.
struct Prepared
{
    explicit Prepared (const juce::StringArray& args)
        : options (parseArguments (withBuiltBundle (args), juce::File::getCurrentWorkingDirectory(), Command::play)),
          session (options, readStartingSettings (options), rate)
    {}

    Options options;
    Session session;
};

// What the render writes for the session: left and right, one after the other.
std::vector<float> rendered (const juce::StringArray& args)
{
    Prepared p (args);
    auto& s = p.session;
    std::vector<float> out ((size_t) s.total * 2);
    Performance performance (s);
    juce::AudioBuffer<float> buffer (2, s.host.blockSize());
    PlannedBlock b;
    while (performance.next (b, buffer))
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), b.numSamples, out.begin() + ch * s.total + b.position);
    return out;
}

struct Played
{
    std::vector<float> left, right;
    realtime::Counts counts {};
    int underruns = 0;
    bool silent = false;
};

bool same (float a, float b) { return juce::exactlyEqual (a, b); }

// Runs `periods` device periods of `period` frames through the player on an audio thread, while this
// thread keeps the plan topped up as the player's message thread does; `stopAfter` periods in, a stop.
Played playFor (const juce::StringArray& args, int period, int periods, int stopAfter = -1)
{
    Prepared p (args);
    auto& s = p.session;
    BlockQueue queue (64, s.automation.numLanes()); // small, so that the planner works while it plays
    BlockPlanner planner (s.host, s.automation, queue, s.total, p.options.loop);
    planner.topUp();
    LivePlayer player (s.host, s.automation, queue, s.fades, (int) std::llround (p.options.stopFade * rate));
    s.host.prepareToPlay();

    Played played;
    played.left.resize ((size_t) (period * periods));
    played.right.resize ((size_t) (period * periods));
    std::atomic<bool> done { false };
    realtime::takeCounts();
    std::thread audio ([&] {
        std::vector<float> third ((size_t) period); // a device with more channels than two
        for (int i = 0; i < periods; ++i)
        {
            if (i == stopAfter)
                player.stop();
            // A device period waits for the plan no longer than a real one would.
            while (queue.numReady() < juce::jmin (4, queue.capacity()) && ! planner.plannedToTheEnd())
                std::this_thread::yield();
            float* outs[] { played.left.data() + i * period, played.right.data() + i * period, third.data() };
            realtime::enterAudioThread();
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 3, period, {});
            realtime::leaveAudioThread();
            for (auto v : third)
                EXPECT_TRUE (same (v, 0.0f));
        }
        done = true;
    });
    while (! done)
    {
        planner.topUp();
        std::this_thread::yield();
    }
    audio.join();
    played.counts = realtime::takeCounts();
    played.underruns = player.planUnderruns();
    played.silent = player.isSilent();
    return played;
}

// No allocation, free or file access; no wait (sleep, semaphore, condition); and no mutex that any
// other thread locks: the framework's VST3 host locks the mutex of its own MIDI event lists on every
// block, which only the audio thread ever takes, so it cannot wait on it.
void expectRealtimeSafe (const Played& p)
{
    EXPECT_EQ (p.counts.allocations, 0);
    EXPECT_EQ (p.counts.frees, 0);
    EXPECT_EQ (p.counts.fileCalls, 0);
    EXPECT_EQ (p.counts.blockingCalls - p.counts.mutexLocks, 0);
    EXPECT_EQ (p.counts.sharedMutexLocks, 0);
}

// Steps and glides of all three parameters, a step off the block grid, fades at both ends.
const juce::StringArray automated { "--seconds",      "2.5",       "--preset", "Focus (Beta 20 Hz)", "--glide", "2",
                                    "binauralFreq=6", "--at",      "1.2345",   "baseFreq=300",       "--glide", "1.5",
                                    "levelDb=-12",    "--fade-in", "0.2",      "--fade-out",         "0.3" };
} // namespace

TEST (Player, PlaysWhatTheRenderWritesAndNeverAllocatesLocksOrTouchesAFile)
{
    const auto reference = rendered (automated);
    const auto total = (int) reference.size() / 2;
    // Periods smaller than a block, larger than one, and of sizes that share no factor with it.
    for (const auto period : { 64, 256, 1000, 2048 })
    {
        SCOPED_TRACE ("period " + std::to_string (period));
        const auto periods = total / period + 3;
        const auto p = playFor (automated, period, periods);
        expectRealtimeSafe (p);
        EXPECT_EQ (p.underruns, 0);
        EXPECT_TRUE (p.silent);
        for (int i = 0; i < total; ++i)
            if (! same (p.left[(size_t) i], reference[(size_t) i]) || ! same (p.right[(size_t) i], reference[(size_t) (total + i)]))
            {
                ADD_FAILURE() << "first difference at frame " << i;
                break;
            }
        // Then silence, to the end of the last period.
        for (auto i = (size_t) total; i < p.left.size(); ++i)
            ASSERT_TRUE (same (p.left[i], 0.0f) && same (p.right[i], 0.0f)) << i;
    }
}

TEST (Player, AStopFadesOutOverTheStopFadeThenPlaysSilence)
{
    // An hour's session stopped after a second: the output follows the render's samples under an
    // S-shaped fade of exactly --stop-fade, then is silent; nothing on the audio thread allocates.
    const juce::StringArray args { "--seconds", "1:00:00", "--set", "levelDb=-6", "--stop-fade", "0.25" };
    const auto reference = rendered ({ "--seconds", "3", "--set", "levelDb=-6" });
    const int period = 256, stopAt = 188; // periods: 1.0027 s
    const auto p = playFor (args, period, 300, stopAt);
    expectRealtimeSafe (p);
    EXPECT_TRUE (p.silent);

    const auto from = stopAt * period, length = 12000;
    const auto total = (int) reference.size() / 2;
    for (int i = 0; i < from; ++i)
        ASSERT_EQ (p.left[(size_t) i], reference[(size_t) i]) << i;
    for (int i = 0; i < length; ++i)
    {
        const auto gain = (double) session::fadeShape ((double) (length - 1 - i) / length);
        ASSERT_NEAR (p.left[(size_t) (from + i)], reference[(size_t) (from + i)] * gain, 1.0e-6) << i;
        ASSERT_NEAR (p.right[(size_t) (from + i)], reference[(size_t) (total + from + i)] * gain, 1.0e-6) << i;
    }
    for (auto i = (size_t) (from + length); i < p.left.size(); ++i)
        ASSERT_TRUE (same (p.left[i], 0.0f) && same (p.right[i], 0.0f)) << i;
}

TEST (Player, ALoopStartsTheSessionAgain)
{
    // Three passes of a 0.3 s session faded in and out: each pass starts from silence and peaks at
    // the session's level; the plan never falls behind, and the player never stops by itself.
    const juce::StringArray args { "--seconds", "0.3", "--set", "levelDb=-6", "--fade-in", "0.1", "--fade-out", "0.1", "--loop" };
    const auto p = playFor (args, 480, 100);
    expectRealtimeSafe (p);
    EXPECT_EQ (p.underruns, 0);
    EXPECT_FALSE (p.silent);
    const auto pass = (int) (0.3 * rate);
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE ("pass " + std::to_string (k + 1));
        EXPECT_TRUE (same (p.left[(size_t) (k * pass)], 0.0f)); // a fade's first sample
        float peak = 0.0f;
        for (int i = k * pass + pass / 3; i < k * pass + 2 * pass / 3; ++i)
            peak = juce::jmax (peak, std::abs (p.left[(size_t) i]));
        EXPECT_NEAR (peak, 0.501f, 0.002f);
    }
}
