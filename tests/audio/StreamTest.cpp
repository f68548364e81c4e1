// The render written to standard output: a stream that cannot seek back, so its header must carry the
// sizes of the whole render before the first sample, and a reader that quits must end the render
// with its own failure rather than a signal.
#include "audio/AudioFileReader.h"
#include "audio/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace audio;
using namespace session;

namespace
{
juce::AudioBuffer<float> tone (int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.03f * (float) i));
        buffer.setSample (1, i, -0.25f * std::sin (0.05f * (float) i));
    }
    return buffer;
}

// The stream as a reader gets it, through a descriptor that cannot seek.
juce::MemoryBlock streamed (const OutputFormat& format, const juce::AudioBuffer<float>& samples, juce::int64 announced)
{
    int fds[2];
    EXPECT_EQ (pipe (fds), 0);
    juce::MemoryBlock received;
    std::thread reader ([&] {
        char bytes[4096];
        for (ssize_t n; (n = read (fds[0], bytes, sizeof bytes)) > 0;)
            received.append (bytes, (size_t) n);
    });
    {
        StreamOutput out (fds[1], format, 48000, announced);
        out.write (samples, samples.getNumSamples());
        out.finish();
    }
    close (fds[1]);
    reader.join();
    close (fds[0]);
    return received;
}

juce::MemoryBlock writtenAsFile (const OutputFormat& format, const juce::AudioBuffer<float>& samples)
{
    juce::TemporaryFile file (".wav");
    {
        juce::FileOutputStream out (file.getFile());
        AudioFileWriter writer (out, format, 48000, samples.getNumSamples());
        EXPECT_TRUE (writer.write (samples, samples.getNumSamples()));
        EXPECT_TRUE (writer.finish());
    }
    juce::MemoryBlock data;
    file.getFile().loadFileAsData (data);
    return data;
}

juce::uint32 sizeAt (const juce::MemoryBlock& data, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + at);
}
} // namespace

TEST (Stream, AWavStreamIsTheFileItWouldHaveBeen)
{
    // Every sample size: the same bytes as the file the framework completes by seeking back.
    const auto samples = tone (10001);
    for (const auto bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (bits);
        const OutputFormat format { Container::wav, bits, 0 };
        EXPECT_EQ (streamed (format, samples, samples.getNumSamples()), writtenAsFile (format, samples));
    }
}

TEST (Stream, AWavHeaderBeyondFourGiBSaysToTheEnd)
{
    // A header for no samples, completed for more than a RIFF size holds (7 hours at 48 kHz, 32-bit
    // float) and for just less.
    const OutputFormat format { Container::wav, 32, 0 };
    const auto header = writtenAsFile (format, juce::AudioBuffer<float> (2, 0));
    const auto dataAt = (size_t) header.getSize() - 8;
    ASSERT_EQ (juce::String (static_cast<const char*> (header.getData()) + dataAt, 4), "data");

    struct Row
    {
        juce::int64 frames;
        juce::uint32 riff, data;
    };
    const auto fits = (juce::int64) (0xffffffffu - header.getSize()) / 8;
    for (const auto& row : { Row { 7 * 3600 * 48000LL, 0xffffffffu, 0xffffffffu },
                             Row { fits, (juce::uint32) (header.getSize() - 8 + (size_t) fits * 8), (juce::uint32) fits * 8 } })
    {
        SCOPED_TRACE (row.frames);
        auto completed = header;
        completeStreamHeader (static_cast<char*> (completed.getData()), completed.getSize(), Container::wav, 32, row.frames);
        EXPECT_EQ (sizeAt (completed, 4), row.riff);
        EXPECT_EQ (sizeAt (completed, dataAt + 4), row.data);
    }
}

TEST (Stream, FlacAndRawStreamsReadBack)
{
    const auto samples = tone (20000);
    juce::TemporaryFile file (".flac");
    const auto flacStream = streamed ({ Container::flac, 24, 0 }, samples, samples.getNumSamples());
    file.getFile().replaceWithData (flacStream.getData(), flacStream.getSize());
    AudioFileReader reader (file.getFile());
    ASSERT_TRUE (reader.openedOk());
    EXPECT_EQ (reader.frames(), samples.getNumSamples()); // the frame count is in its header
    juce::AudioBuffer<float> back (2, samples.getNumSamples());
    ASSERT_TRUE (reader.read (back, samples.getNumSamples()) == samples.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples.getNumSamples(); i += 97)
            EXPECT_NEAR (back.getSample (ch, i), samples.getSample (ch, i), 1.0e-6);

    // Raw samples are the WAV file's samples without its header: 16-bit integers and 32-bit floats.
    for (const auto bits : { 16, 32 })
    {
        SCOPED_TRACE (bits);
        const auto raw = streamed ({ Container::raw, bits, 0 }, samples, samples.getNumSamples());
        const auto wav = writtenAsFile ({ Container::wav, bits, 0 }, samples);
        ASSERT_EQ (raw.getSize(), (size_t) samples.getNumSamples() * 2 * (size_t) bits / 8);
        EXPECT_EQ (std::memcmp (raw.getData(), static_cast<const char*> (wav.getData()) + wav.getSize() - raw.getSize(), raw.getSize()), 0);
    }
}

TEST (Stream, AReaderThatQuitsEndsTheRenderWithItsOwnFailure)
{
    std::signal (SIGPIPE, SIG_IGN); // as the command does
    int fds[2];
    ASSERT_EQ (pipe (fds), 0);
    close (fds[0]);
    const auto samples = tone (100000);
    try
    {
        StreamOutput out (fds[1], { Container::wav, 16, 0 }, 48000, 1000000);
        for (int i = 0; i < 10; ++i)
            out.write (samples, samples.getNumSamples());
        out.finish();
        ADD_FAILURE() << "no failure";
    }
    catch (const Failure& f)
    {
        EXPECT_EQ (f.code, readerGone);
    }
    close (fds[1]);

    // Any other failure of the descriptor is no reader that quit.
    const auto readOnly = open ("/dev/null", O_RDONLY);
    try
    {
        StreamOutput out (readOnly, { Container::raw, 16, 0 }, 48000, 1000000);
        for (int i = 0; i < 10; ++i)
            out.write (samples, samples.getNumSamples());
        out.finish();
        ADD_FAILURE() << "no failure";
    }
    catch (const Failure& f)
    {
        EXPECT_EQ (f.code, outputNotWritable);
    }
    close (readOnly);
}
