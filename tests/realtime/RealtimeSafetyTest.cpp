// The audio thread must never allocate, free or block. This binary replaces the global allocation
// functions and the blocking calls of the C library, and counts every one made while the current
// thread is inside processBlock.
#include "../unit/Fixtures.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
thread_local bool onAudioThread = false;
std::atomic<int> allocations { 0 }, frees { 0 }, blockingCalls { 0 };

void noteAllocation() { if (onAudioThread) ++allocations; }
void noteFree() { if (onAudioThread) ++frees; }
void noteBlockingCall() { if (onAudioThread) ++blockingCalls; }

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

// --- allocation ----------------------------------------------------------------------------------
void* operator new (std::size_t size)
{
    noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    if (auto* p = std::aligned_alloc (static_cast<std::size_t> (align), (size + static_cast<std::size_t> (align) - 1) & ~(static_cast<std::size_t> (align) - 1)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }
namespace
{
void release (void* p) noexcept
{
    if (p != nullptr)
        noteFree();
    std::free (p);
}
} // namespace

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

// --- blocking calls of the C library: counted, then passed on -------------------------------------
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteBlockingCall();
    static auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return real (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteBlockingCall();
    static auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteBlockingCall();
    static auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    return real (l);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    noteBlockingCall();
    static auto real = reinterpret_cast<int (*) (pthread_cond_t*, pthread_mutex_t*)> (dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
    return real (c, m);
}

int sem_wait (sem_t* s)
{
    noteBlockingCall();
    static auto real = next<int (*) (sem_t*)> ("sem_wait");
    return real (s);
}

int nanosleep (const struct timespec* request, struct timespec* remaining)
{
    noteBlockingCall();
    static auto real = next<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    return real (request, remaining);
}

int usleep (useconds_t microseconds)
{
    noteBlockingCall();
    static auto real = next<int (*) (useconds_t)> ("usleep");
    return real (microseconds);
}
}

namespace
{
struct Counts
{
    int allocations, frees, blockingCalls;
};

Counts takeCounts()
{
    return { allocations.exchange (0), frees.exchange (0), blockingCalls.exchange (0) };
}

// Runs blocks of every size from 0 to maxBlock on a thread of its own, marked as the audio thread,
// while another thread automates all four parameters.
Counts runAudioThread (PreparedProcessor& fx, int maxBlock, const std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>& process)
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
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);  // outside the audio thread's accounting
            onAudioThread = true;
            process (block, midi);
            onAudioThread = false;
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
    onAudioThread = true;
    auto* leak = new int (3);
    delete leak;
    juce::CriticalSection lock;
    {
        const juce::ScopedLock sl (lock);
    }
    onAudioThread = false;
    const auto counts = takeCounts();
    EXPECT_EQ (counts.allocations, 1);
    EXPECT_EQ (counts.frees, 1);
    EXPECT_GE (counts.blockingCalls, 1);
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
        }
}
