// The player's audio callback, driven as a device drives it, on a thread marked as the audio
// thread: it plays what the render writes, sample for sample, in periods of any size; it never
// allocates, frees, locks or touches a file (tests/support/RealtimeWatch counts every such call,
// the hosted plug-in's included); a stop fades out; --loop starts the session again.
#include "audio/AudioFile.h"
#include "play/LivePlayer.h"
#include "audio/Meter.h"
#include "session/Performance.h"
#include "cli/Skeleton.h"

#include "../support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

using namespace play;
using namespace session;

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
    const auto length = s.total - s.from;
    std::vector<float> out ((size_t) length * 2);
    Performance performance (s);
    juce::AudioBuffer<float> buffer (2, s.host.blockSize());
    PlannedBlock b;
    while (performance.next (b, buffer))
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), b.numSamples, out.begin() + ch * length + (b.position - s.from));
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
// thread keeps the ring topped up as the player's main thread does; `stopAfter` periods in, a stop.
Played playFor (const juce::StringArray& args, int period, int periods, int stopAfter = -1)
{
    Prepared p (args);
    auto& s = p.session;
    AudioRing ring (4096); // small, so that the main thread works while it plays
    LivePlayer player (ring, (int) std::llround (p.options.stopFade * rate));
    Performance performance (s, p.options.loop);
    Feeder feeder (performance, ring, player, s.host.blockSize());
    std::atomic<bool> ended { false };
    feeder.topUp();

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
            // A device period waits for the samples no longer than a real one would.
            while (ring.numReady() < period && ! ended)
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
        feeder.topUp();
        ended = feeder.ended();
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
    // Periods smaller than a block, larger than one, and of sizes that share no factor with it; and
    // a session resumed off the block grid, inside a glide.
    for (const auto& [period, from] : { std::pair { 64, "0" }, { 256, "0" }, { 1000, "0" }, { 2048, "0" }, { 256, "1.0001" } })
    {
        SCOPED_TRACE ("period " + std::to_string (period) + ", from " + from);
        auto args = automated;
        args.addArray ({ "--from", from });
        const auto reference = rendered (args);
        const auto total = (int) reference.size() / 2;
        const auto periods = total / period + 3;
        const auto p = playFor (args, period, periods);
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

TEST (Player, AResumedLoopStartsItsFirstPassThereAndTheOthersFromTheStart)
{
    // A 0.3 s session resumed at 0.1 s: the first pass is 0.2 s long and fades in from silence
    // there; every later pass is whole, faded in from the session's own start.
    const juce::StringArray args { "--seconds", "0.3", "--set", "levelDb=-6", "--fade-in", "0.1", "--loop", "--from", "0.1" };
    const auto p = playFor (args, 480, 60);
    expectRealtimeSafe (p);
    EXPECT_EQ (p.underruns, 0);
    const auto first = (int) (0.2 * rate), pass = (int) (0.3 * rate), resume = (int) (session::resumeFadeSeconds * rate);
    EXPECT_TRUE (same (p.left[0], 0.0f));
    float peak = 0.0f;
    for (int i = 0; i < resume / 2; ++i)
        peak = juce::jmax (peak, std::abs (p.left[(size_t) i]));
    EXPECT_LT (peak, 0.501f * 0.55f); // halfway up the fade-in at most
    for (int i = resume; i < first; ++i)
        peak = juce::jmax (peak, std::abs (p.left[(size_t) i]));
    EXPECT_NEAR (peak, 0.501f, 0.002f);
    for (const auto start : { first, first + pass })
    {
        EXPECT_TRUE (same (p.left[(size_t) start], 0.0f)) << start; // the session's fade-in begins again
        EXPECT_LT (std::abs (p.left[(size_t) (start + 480)]), 0.01f) << start;
    }

    const SessionClock clock { (juce::int64) (0.1 * rate), pass };
    for (const auto& [played, position, passes] :
         { std::tuple { 0, (int) (0.1 * rate), 0 }, { first - 1, pass - 1, 0 }, { first, 0, 1 }, { first + pass + 7, 7, 2 } })
    {
        EXPECT_EQ (clock.positionAfter (played), position) << played;
        EXPECT_EQ (clock.passAfter (played), passes) << played;
    }
}

namespace
{
// The beat between the ears over `length` frames from `start` of what a session resumed at `from`
// writes, and the beat its plan holds at the middle of those frames.
struct Beats
{
    double measured, planned;
};

std::vector<Beats> beatsWhenResumed (const juce::StringArray& args, const std::vector<std::pair<double, double>>& windows,
                                     juce::int64& frames)
{
    Prepared p (args);
    auto& s = p.session;
    Performance performance (s);
    juce::AudioBuffer<float> buffer (2, s.host.blockSize());
    PlannedBlock b;
    std::vector<std::pair<audio::ChannelMeter, audio::ChannelMeter>> meters (windows.size());
    frames = 0;
    while (performance.next (b, buffer))
    {
        for (size_t w = 0; w < windows.size(); ++w)
        {
            const auto from = (juce::int64) (windows[w].first * rate), to = from + (juce::int64) (windows[w].second * rate);
            const auto a = juce::jmax (from, frames), z = juce::jmin (to, frames + b.numSamples);
            if (a < z)
            {
                meters[w].first.add (buffer.getReadPointer (0, (int) (a - frames)), (int) (z - a));
                meters[w].second.add (buffer.getReadPointer (1, (int) (a - frames)), (int) (z - a));
            }
        }
        frames += b.numSamples;
    }
    std::vector<Beats> beats;
    for (size_t w = 0; w < windows.size(); ++w)
    {
        const auto middle = s.from + (juce::int64) ((windows[w].first + windows[w].second / 2) * rate);
        beats.push_back (
            { meters[w].second.frequency (rate) - meters[w].first.frequency (rate), s.automation.planned (instrument::beat.id, middle) });
    }
    return beats;
}
} // namespace

TEST (Player, ResumedTheRenderWritesFromThereAtTheBeatTheSessionHoldsThere)
{
    // The example that descends to theta, resumed at 14:00: its last six minutes exactly, at 6 Hz
    // from the first moments to the fade-out.
    juce::int64 frames = 0;
    const auto descent = juce::String (ZELVORA_EXAMPLES) + "/descent.session";
    for (const auto& beat :
         beatsWhenResumed ({ "--session", descent, "--from", "14:00" }, { { 0.06, 0.5 }, { 180.0, 0.5 }, { 329.0, 0.5 } }, frames))
        EXPECT_NEAR (beat.measured, beat.planned, 0.05) << beat.planned;
    EXPECT_EQ (frames, (juce::int64) 6 * 60 * rate);

    // Resumed inside a glide, off the block grid: the beat there, not the one the session starts
    // with, and the glide goes on from it.
    const auto beats
        = beatsWhenResumed ({ "--seconds", "10", "--set", "binauralFreq=20", "--glide", "10", "binauralFreq=6", "--from", "5.0003" },
                            { { 0.06, 0.25 }, { 3.0, 0.25 } }, frames);
    EXPECT_NEAR (beats[0].planned, 20.0 - 1.4 * (5.0003 + 0.06 + 0.125), 0.001);
    for (const auto& beat : beats)
        EXPECT_NEAR (beat.measured, beat.planned, 0.1) << beat.planned;
    EXPECT_EQ (frames, 10 * rate - (juce::int64) std::llround (5.0003 * rate));
}

TEST (Player, PlaysEveryLayerAsTheRenderWritesIt)
{
    // A second voice gliding, a pink bed and half a second of 44.1 kHz FLAC looped under them, from the
    // start and resumed part way: the ring carries what the render writes, and the callback still
    // only copies it.
    const auto music = juce::File::createTempFile (".flac");
    {
        constexpr int frames = 22050;
        juce::AudioBuffer<float> tones (2, frames);
        for (int i = 0; i < frames; ++i)
            for (const auto& [channel, hz] : { std::pair { 0, 441.0 }, { 1, 882.0 } })
                tones.setSample (channel, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0)));
        audio::OutputFile file (music, audio::chooseFormat (music, 16, -1, 44100), 44100, frames);
        file.write (tones, frames);
        file.finish();
        file.keep();
    }
    for (const auto* from : { "0", "1.0001" })
    {
        SCOPED_TRACE (juce::String ("from ") + from);
        auto args = automated;
        args.addArray ({ "--voice", "pad", "--set", "pad.baseFreq=300", "--set", "pad.levelDb=-20", "--glide", "2", "pad.binauralFreq=4",
                         "--noise", "pink", "--set", "noise.levelDb=-40", "--mix", music.getFullPathName(), "--set", "mix.levelDb=-12",
                         "--from", from });
        const auto reference = rendered (args);
        const auto total = (int) reference.size() / 2;
        const auto p = playFor (args, 256, total / 256 + 3);
        expectRealtimeSafe (p);
        EXPECT_EQ (p.underruns, 0);
        auto firstDifference = -1;
        for (int i = 0; i < total && firstDifference < 0; ++i)
            if (! same (p.left[(size_t) i], reference[(size_t) i]) || ! same (p.right[(size_t) i], reference[(size_t) (total + i)]))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1);
    }
    music.deleteFile();
}
