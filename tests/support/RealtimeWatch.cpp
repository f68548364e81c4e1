// The counting replacements that RealtimeWatch.h describes.
// They take the C library's own names, which its fortified headers define as inline wrappers.
#undef _FORTIFY_SOURCE
#include "RealtimeWatch.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace
{
// Each thread has its own copy, false until that thread calls enterAudioThread, so the counters
// below stay untouched by calls made on ordinary threads. The one exception is sharedMutexLocks,
// which other threads raise.
thread_local bool onAudioThread = false;
std::atomic<int> allocations { 0 }, frees { 0 }, blockingCalls { 0 }, fileCalls { 0 }, mutexLocks { 0 }, sharedMutexLocks { 0 };

// The mutexes the audio thread has locked, recorded without allocating.
std::atomic<void*> audioMutexes[64] {};

// Works from both sides. The audio thread counts its lock and records the mutex's address; any
// other thread only looks its mutex up among those addresses. A lock elsewhere therefore counts as
// shared only if the audio thread has locked the same mutex earlier, since the last takeCounts.
void noteMutex (void* m)
{
    if (onAudioThread)
    {
        ++mutexLocks;
        for (auto& slot : audioMutexes)
        {
            void* expected = nullptr;
            // Stops at the first slot that already holds m or is empty and can be claimed for it.
            // A failed exchange writes the slot's real content into expected, so the last test
            // catches m having been stored there between the load and the exchange. With slots A,
            // B, null and m = B, the second slot ends the search and nothing is stored twice.
            if (slot.load() == m || slot.compare_exchange_strong (expected, m) || expected == m)
                return;
        }
        // All 64 slots hold other mutexes: the lock has been counted, but the address is not
        // remembered.
        return;
    }
    for (auto& slot : audioMutexes)
        if (slot.load() == m)
            ++sharedMutexLocks;
}

// Reached from the operator new forms only; a direct call to malloc is not counted.
void noteAllocation()
{
    if (onAudioThread)
        ++allocations;
}
void noteFree()
{
    if (onAudioThread)
        ++frees;
}
void noteBlockingCall()
{
    if (onAudioThread)
        ++blockingCalls;
}
void noteFileCall()
{
    if (onAudioThread)
        ++fileCalls;
}

template <typename Function>
Function next (const char* name)
{
    // RTLD_NEXT searches the objects after this one, so the wrapper gets the definition it hides.
    // A plain lookup by name could return the wrapper itself and recurse without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

// --- allocation ----------------------------------------------------------------------------------
void* operator new (std::size_t size)
{
    noteAllocation();
    // malloc (0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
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
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 give (100 + 63) & ~63 = 128. The mask relies on the alignment being a
    // power of two.
    if (auto* p = std::aligned_alloc (static_cast<std::size_t> (align),
                                      (size + static_cast<std::size_t> (align) - 1) & ~(static_cast<std::size_t> (align) - 1)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }
namespace
{
// One function serves every delete form because free accepts memory from both malloc and
// aligned_alloc. Deleting null is legal and releases nothing, so it is not counted.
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
    // On the audio thread one lock raises both blockingCalls and mutexLocks, even when the mutex
    // is free and nothing waits.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteBlockingCall();
        noteMutex (m);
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
        // glibc can export several versions of this symbol, and dlsym may pick the old one, which
        // treats the condition variable differently. Hence the version is named.
        static auto real
            = reinterpret_cast<int (*) (pthread_cond_t*, pthread_mutex_t*)> (dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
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

// --- file access -----------------------------------------------------------------------------------
extern "C"
{
    int open (const char* path, int flags, ...)
    {
        noteFileCall();
        va_list args;
        va_start (args, flags);
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (args, mode_t) : (mode_t) 0;
        va_end (args);
        static auto real = next<int (*) (const char*, int, ...)> ("open");
        return real (path, flags, mode);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        noteFileCall();
        static auto real = next<FILE* (*) (const char*, const char*)> ("fopen");
        return real (path, mode);
    }

    // Counts reads from any descriptor, pipes and sockets included.
    ssize_t read (int fd, void* data, size_t bytes)
    {
        noteFileCall();
        static auto real = next<ssize_t (*) (int, void*, size_t)> ("read");
        return real (fd, data, bytes);
    }

    // Where code built with fortify cannot check an open's flags or a read's length as it compiles, it
    // calls these instead.
    int __open_2 (const char* path, int flags)
    {
        noteFileCall();
        static auto real = next<int (*) (const char*, int)> ("__open_2");
        return real (path, flags);
    }

    ssize_t __read_chk (int fd, void* data, size_t bytes, size_t capacity)
    {
        noteFileCall();
        static auto real = next<ssize_t (*) (int, void*, size_t, size_t)> ("__read_chk");
        // The capacity is passed on so that the C library still makes its own overflow check.
        return real (fd, data, bytes, capacity);
    }

    ssize_t write (int fd, const void* data, size_t bytes)
    {
        noteFileCall();
        static auto real = next<ssize_t (*) (int, const void*, size_t)> ("write");
        return real (fd, data, bytes);
    }
}

namespace realtime
{
// Marks the calling thread, so it must run on the thread to be watched. Calls do not nest: a
// single leaveAudioThread ends the watch.
void enterAudioThread() { onAudioThread = true; }
void leaveAudioThread() { onAudioThread = false; }

Counts takeCounts()
{
    // Reads and clears each counter in one step, so no increment is lost, but the six together are
    // not one snapshot. The values go in by position and must keep the order Counts expects.
    Counts counts { allocations.exchange (0), frees.exchange (0),      blockingCalls.exchange (0),
                    fileCalls.exchange (0),   mutexLocks.exchange (0), sharedMutexLocks.exchange (0) };
    // Forgets the recorded mutexes, so the next measurement counts a shared lock only after the
    // audio thread has taken that mutex again.
    for (auto& slot : audioMutexes)
        slot = nullptr;
    return counts;
}
} // namespace realtime
