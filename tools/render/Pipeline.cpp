/*
 * Carries audio blocks to a writing thread through a fixed set of chunks. Chunk indices circulate:
 * write() takes one from empty and fills it, handOver() queues it in full, and run() writes it out
 * and returns it to empty. The lock guards the queues, flags and failure, but not the samples,
 * because only one side holds an index at a time. Both queues are first in, first out, which keeps
 * the samples in order.
 */
#include "render/Pipeline.h"

namespace render
{
// The render is built on what both commands share, and writes through the audio units.
using namespace session;
using namespace audio;

BackgroundWriter::BackgroundWriter (OutputFile& file, int chunkSamples, int numChunks)
    : BackgroundWriter ([&file] (const juce::AudioBuffer<float>& chunk, int n) { file.write (chunk, n); }, chunkSamples, numChunks)
{}

BackgroundWriter::BackgroundWriter (ChunkWriter writeChunkIn, int chunkSamples, int numChunks) : writeChunk (std::move (writeChunkIn))
{
    for (int i = 0; i < numChunks; ++i)
    {
        chunks.emplace_back (2, chunkSamples);
        samplesIn.push_back (0);
        empty.push_back (i);
    }
    // Started last, so run() finds every chunk in place; the vectors never change size after this.
    thread = std::thread ([this] { run(); });
}

BackgroundWriter::~BackgroundWriter()
{
    if (thread.joinable())
    {
        {
            // Set under the lock, so the thread cannot check its condition, miss the change and
            // then sleep through the notification.
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
}

// Call with the lock held or after the join, since run() stores the failure from the other thread.
void BackgroundWriter::throwIfFailed()
{
    if (failure != nullptr)
        std::rethrow_exception (failure);
}

void BackgroundWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        if (current < 0)
        {
            std::unique_lock<std::mutex> guard (lock);
            // A failure must end the wait too: the thread has then returned and will free no more
            // chunks.
            changed.wait (guard, [this] { return ! empty.empty() || failure != nullptr; });
            throwIfFailed();
            current = empty.front();
            empty.pop_front();
            samplesIn[(size_t) current] = 0;
        }
        auto& chunk = chunks[(size_t) current];
        auto& used = samplesIn[(size_t) current];
        // A block may straddle chunks: with 32700 of 32768 samples used, a block of 512 puts 68
        // here and 444 in the next.
        const auto n = std::min (numSamples - done, chunk.getNumSamples() - used);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, used, buffer, ch, done, n);
        used += n;
        done += n;
        if (used == chunk.getNumSamples())
            handOver();
    }
}

void BackgroundWriter::handOver()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        full.push_back (current);
    }
    current = -1;
    changed.notify_all();
}

void BackgroundWriter::finish()
{
    jassert (thread.joinable()); // finish once, and write nothing after it
    if (! thread.joinable())
        return;
    if (current >= 0 && samplesIn[(size_t) current] > 0)
        handOver();
    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing = true;
    }
    changed.notify_all();
    thread.join();
    throwIfFailed();
}

void BackgroundWriter::run()
{
    for (;;)
    {
        int chunk = -1;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping || finishing || ! full.empty(); });
            // finishing alone leaves only once full is drained, while stopping leaves at once and
            // drops what is queued.
            if (stopping || full.empty())
                return;
            chunk = full.front();
            full.pop_front();
        }
        try
        {
            // Runs without the lock, so write() can go on filling another chunk meanwhile.
            writeChunk (chunks[(size_t) chunk], samplesIn[(size_t) chunk]);
        }
        catch (...)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                failure = std::current_exception();
            }
            changed.notify_all();
            return;
        }
        {
            const std::lock_guard<std::mutex> guard (lock);
            empty.push_back (chunk);
        }
        changed.notify_all();
    }
}
} // namespace render
