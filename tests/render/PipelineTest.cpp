// The output written on a second thread holds the same bytes as the output written in line, whatever
// the block sizes; an abandoned render stops that thread without writing what is left, and a failure
// on that thread reaches the render.
#include "render/Pipeline.h"

#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace render;
using namespace audio;

namespace
{
// Blocks of changing sizes, as automation points cut them, holding a signal that shows any sample
// moved, lost or repeated.
template <typename Write>
void writeBlocks (Write&& write, int totalSamples)
{
    juce::AudioBuffer<float> block (2, 4096);
    juce::Random random (42);
    for (int done = 0, size = 1; done < totalSamples; done += size, size = 1 + (size * 37 + 11) % 4096)
    {
        size = std::min (size, totalSamples - done);
        for (int i = 0; i < size; ++i)
        {
            block.setSample (0, i, std::sin ((float) (done + i) * 0.01f) * 0.5f);
            block.setSample (1, i, random.nextFloat() - 0.5f);
        }
        write (block, size);
    }
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}
} // namespace

TEST (BackgroundWriter, WritesTheSameBytesAsWritingInLine)
{
    const ScratchFolder folder;
    struct Case
    {
        const char* name;
        OutputFormat format;
    };
    // Ogg Vorbis is left out: each file gets a random stream serial number, so no two are alike.
    for (const auto& c : { Case { "a.wav", { Container::wav, 16, 0 } }, Case { "b.wav", { Container::wav, 24, 0 } },
                           Case { "c.wav", { Container::wav, 32, 0 } }, Case { "d.flac", { Container::flac, 16, 0 } },
                           Case { "e.flac", { Container::flac, 24, 0 } } })
    {
        SCOPED_TRACE (c.name);
        for (const int samples : { 0, 1, 32767, 32768, 32769, 300000 })
        {
            SCOPED_TRACE (samples);
            const auto inLine = folder.file.getChildFile (juce::String ("inline-") + c.name);
            const auto behind = folder.file.getChildFile (juce::String ("behind-") + c.name);
            {
                OutputFile out (inLine, c.format, 48000, samples);
                writeBlocks ([&] (auto& b, int n) { out.write (b, n); }, samples);
                out.finish();
                out.keep();
            }
            {
                OutputFile out (behind, c.format, 48000, samples);
                BackgroundWriter writer (out);
                writeBlocks ([&] (auto& b, int n) { writer.write (b, n); }, samples);
                writer.finish();
                out.finish();
                out.keep();
            }
            EXPECT_GT (inLine.getSize(), 0);
            EXPECT_TRUE (bytesOf (inLine) == bytesOf (behind));
        }
    }
}

TEST (BackgroundWriter, AnAbandonedRenderStopsTheThreadAndLeavesNoFile)
{
    const juce::TemporaryFile output ("out.wav");
    {
        OutputFile out (output.getFile(), { Container::wav, 16, 0 }, 48000, 100000);
        BackgroundWriter writer (out, 1024, 2);
        writeBlocks ([&] (auto& b, int n) { writer.write (b, n); }, 100000);
        // No finish(): an interrupted render unwinds here.
    }
    EXPECT_FALSE (output.getFile().exists());
}

// A disk that fills up while the render goes on: the writing thread's failure reaches the render, at a
// write or at the finish, however far the render has got, and nothing waits for ever.
TEST (BackgroundWriter, AFailureOfTheWritingThreadReachesTheRender)
{
    constexpr int chunk = 1024;
    for (const int failingChunk : { 0, 1, 2, 5 })
    {
        for (const int samples : { 1, chunk, 3 * chunk, 20 * chunk })
        {
            SCOPED_TRACE ("chunk " + std::to_string (failingChunk) + " of " + std::to_string (samples) + " samples");
            int chunksWritten = 0;
            std::vector<float> written;
            BackgroundWriter writer (
                [&] (const juce::AudioBuffer<float>& b, int n) {
                    if (chunksWritten == failingChunk)
                        throw std::runtime_error ("disk full");
                    ++chunksWritten;
                    written.insert (written.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
                },
                chunk, 2);

            std::string failure;
            try
            {
                writeBlocks ([&] (auto& b, int n) { writer.write (b, n); }, samples);
                writer.finish();
            }
            catch (const std::runtime_error& e)
            {
                failure = e.what();
            }

            const auto chunksInAll = (samples + chunk - 1) / chunk;
            EXPECT_EQ (failure, failingChunk < chunksInAll ? "disk full" : "");
            EXPECT_EQ (chunksWritten, std::min (failingChunk, chunksInAll));
            // What did reach the disk is the render's start, in order.
            for (size_t i = 0; i < written.size(); ++i)
                ASSERT_EQ (written[i], std::sin ((float) i * 0.01f) * 0.5f) << "sample " << i;
        }
    }
}
