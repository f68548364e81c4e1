// The audio thread must never allocate, free or block. This binary replaces the global allocation
// functions and the blocking calls of the C library (tests/support/RealtimeWatch), and counts every
// one made while the current thread is inside processBlock.
#include "../support/RealtimeWatch.h"
#include "../unit/Fixtures.h"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
using realtime::Counts;
using realtime::takeCounts;

// Runs blocks of every size from 0 to maxBlock on a thread of its own, marked as the audio thread,
// while another thread automates all four parameters.
Counts runAudioThread (PreparedProcessor& fx, int maxBlock,
                       const std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>& process)
{
    std::atomic<bool> done { false };
    std::thread automation ([&] {
        juce::Random random (1);
        while (! done)
            for (auto* p : fx.processor.getParameters())
                p->setValueNotifyingHost (random.nextFloat());
    });

    takeCounts();
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (int size = 0; size <= maxBlock; ++size)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0); // outside the audio thread's accounting
            realtime::enterAudioThread();
            process (block, midi);
            realtime::leaveAudioThread();
            midi.clear();
        }
    });
    audio.join();
    const auto counts = takeCounts();
    done = true;
    automation.join();
    return counts;
}
} // namespace

TEST (RealtimeSafety, TheHarnessSeesAllocationsAndLocks)
{
    realtime::enterAudioThread();
    auto* leak = new int (3);
    asm volatile("" : : "g"(leak) : "memory"); // the pointer escapes: the compiler may not elide the pair
    delete leak;
    juce::CriticalSection lock;
    {
        const juce::ScopedLock sl (lock);
    }
    realtime::leaveAudioThread();
    const auto counts = takeCounts();
    EXPECT_EQ (counts.allocations, 1);
    EXPECT_EQ (counts.frees, 1);
    EXPECT_GE (counts.blockingCalls, 1);

    realtime::enterAudioThread();
    juce::FileInputStream (juce::File ("/proc/self/stat")).readNextLine();
    realtime::leaveAudioThread();
    EXPECT_GE (takeCounts().fileCalls, 2); // open, read

    // Built with Debian's fortify, an open whose flags and a read whose length are known only at run
    // time reach the C library through its checked entry points instead.
    volatile int flags = O_RDONLY;
    volatile std::size_t length = 16;
    char text[16];
    realtime::enterAudioThread();
    const int fd = ::open ("/proc/self/stat", flags);
    const auto got = ::read (fd, text, length);
    realtime::leaveAudioThread();
    ::close (fd);
    EXPECT_GT (got, 0);
    EXPECT_EQ (takeCounts().fileCalls, 2);
}

TEST (RealtimeSafety, ProcessingNeverAllocatesFreesOrBlocks)
{
    struct Mode
    {
        const char* what;
        std::optional<bool> playing;
        bool bypassed;
    };
    // On every tone kernel this CPU runs; prepared for 256 samples, so that blocks up to 4096 also
    // cover the stretches a block longer than announced goes through.
    for (const auto k : kernelsThatRunHere())
        for (const auto& mode : { Mode { "playing", true, false }, Mode { "stopped", false, false },
                                  Mode { "without a position", std::nullopt, false }, Mode { "bypassed", true, true } })
        {
            SCOPED_TRACE (std::string (tone::compiledKernel (k).name) + ", " + mode.what);
            PreparedProcessor fx (48000.0, 256, tone::compiledKernel (k));
            fx.playHead.playing = mode.playing;
            const auto counts = runAudioThread (fx, 4096, [&] (auto& buffer, auto& midi) {
                if (mode.bypassed)
                    fx.processor.processBlockBypassed (buffer, midi);
                else
                    fx.processor.processBlock (buffer, midi);
            });
            EXPECT_EQ (counts.allocations, 0);
            EXPECT_EQ (counts.frees, 0);
            EXPECT_EQ (counts.blockingCalls, 0);
            EXPECT_EQ (counts.fileCalls, 0);
        }
}
