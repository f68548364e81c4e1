// Counts what an audio thread must never do: allocate, free, block, or touch a file. A program that
// compiles RealtimeWatch.cpp replaces the global allocation functions and the C library's blocking
// and file calls with counting ones; only calls made on a thread marked as the audio thread count.
// Link such a program with ENABLE_EXPORTS, so that plug-ins it loads call the counting ones too.
#pragma once

namespace realtime
{
struct Counts
{
    int allocations, frees, blockingCalls, fileCalls;
    // Of the blocking calls, the mutex locks; and how often another thread locked one of the mutexes
    // the audio thread locked. A mutex only the audio thread locks can never make it wait: the
    // framework's VST3 host keeps one for its MIDI event lists.
    int mutexLocks, sharedMutexLocks;
};

void enterAudioThread();
void leaveAudioThread();

// The counts since the last call, which starts them again.
Counts takeCounts();
} // namespace realtime
