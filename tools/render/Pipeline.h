// Writing the output on a second thread, so that a second core converts, encodes and writes one
// stretch of the file while the next is being generated.
#pragma once

#include "audio/AudioFile.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace render
{
// Gathers the blocks into chunks and hands each full chunk to its own thread, which writes it to the
// file. The file gets the same samples in the same order as when written in line, so the same bytes.
class BackgroundWriter
{
public:
    // Whatever `writeChunk` throws on the writing thread reaches the render as described below.
    using ChunkWriter = std::function<void (const juce::AudioBuffer<float>&, int numSamples)>;

    explicit BackgroundWriter (audio::OutputFile&, int chunkSamples = 32768, int numChunks = 3);
    explicit BackgroundWriter (ChunkWriter writeChunk, int chunkSamples = 32768, int numChunks = 3);
    // Stops the thread without writing what is left: a render that failed or was interrupted.
    ~BackgroundWriter();

    // Copies the samples; waits only while every chunk is still being written. A failure of the
    // writing thread is thrown here (or by finish), as the file would have thrown it.
    void write (const juce::AudioBuffer<float>&, int numSamples);
    // Writes what is left and waits until everything is in the file.
    void finish();

private:
    void handOver();
    void run();
    void throwIfFailed();

    ChunkWriter writeChunk;
    std::vector<juce::AudioBuffer<float>> chunks;
    std::vector<int> samplesIn;
    int current = -1;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<int> full, empty;
    bool finishing = false, stopping = false;
    std::exception_ptr failure;
    std::thread thread;
};
} // namespace render
