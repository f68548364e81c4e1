/*
 * Gathers the render's bytes in one buffer, corrects the header at its front and sends the buffer
 * to a file descriptor in large pieces. Samples pass from StreamOutput to its AudioFileWriter,
 * which writes them into the StandardOutputStream; that holds them until the buffer is full or
 * flushed. Three numbers keep the stream's state: `sent` counts the bytes gone out, `used` those
 * held behind them, and `position` is where the next write lands. Write errors are kept as flags,
 * which StreamOutput turns into a thrown failure. finish() has to come last, since it is what
 * sends the held rest and reports an error there.
 */
#include "audio/Stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace audio
{
using session::fail;
using session::outputNotWritable;
using session::readerGone;

void completeStreamHeader (char* header, size_t bytes, Container container, int bits, juce::int64 totalFrames)
{
    // False for a name that would run past `bytes`. The put below has no such test, so each call
    // of it relies on a bound checked before.
    const auto id = [&] (size_t at, const char* name) { return at + 4 <= bytes && std::memcmp (header + at, name, 4) == 0; };
    const auto put = [&] (size_t at, juce::uint32 value) {
        value = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (header + at, &value, 4);
    };

    if (container == Container::wav && id (0, "RIFF") && id (8, "WAVE"))
    {
        // Sized as libsndfile sizes the finished file: the data chunk, the RIFF size (all after its
        // own 8 bytes, even) and, for floating point, the frames in the fact chunk.
        const auto dataBytes = (juce::uint64) totalFrames * 2 * (juce::uint64) (bits / 8);
        size_t factAt = 0, dataAt = 0;
        // Starts behind "RIFF", its size and "WAVE", and steps from chunk to chunk. Chunks are
        // padded to even sizes: one of 17 bytes moves `at` by 8 + 18 = 26. The walk ends at the
        // data chunk, whose own size is not yet the real one.
        for (size_t at = 12; at + 8 <= bytes && dataAt == 0; at += 8 + ((juce::ByteOrder::littleEndianInt (header + at + 4) + 1) & ~1u))
        {
            if (id (at, "fact") && at + 12 <= bytes)
                factAt = at;
            if (id (at, "data"))
                dataAt = at;
        }
        if (dataAt > 0)
        {
            // The data chunk's 8 header bytes and the 8 bytes that the RIFF size leaves out
            // cancel, so dataAt stands for all before the samples. With dataAt = 36 and 48000
            // frames of 16 bits, 36 + 192000 = 192036.
            const auto riffBytes = dataAt + dataBytes + (dataBytes & 1);
            // One test decides for all three fields, so that they agree: none keeps a real count
            // when the RIFF size is too large for 32 bits.
            const auto fits = riffBytes <= 0xffffffffu;
            put (4, fits ? (juce::uint32) riffBytes : 0xffffffffu);
            put (dataAt + 4, fits ? (juce::uint32) dataBytes : 0xffffffffu);
            if (factAt > 0)
                put (factAt + 8, fits ? (juce::uint32) totalFrames : 0xffffffffu);
        }
    }

    // FLAC: the stream info block comes first; its 36-bit frame count ends at its byte 17.
    if (container == Container::flac && id (0, "fLaC") && bytes >= 8 + 18 && (header[4] & 0x7f) == 0)
    {
        // Past the 4-byte mark and the 4-byte block header, then 13 bytes into the block: the byte
        // that the frame count shares with the field before it.
        auto* count = reinterpret_cast<unsigned char*> (header + 8 + 13);
        const auto frames = (juce::uint64) totalFrames;
        // The upper four bits belong to that other field and are kept; the lower four take bits 32
        // to 35 of the count.
        count[0] = (unsigned char) ((count[0] & 0xf0) | ((frames >> 32) & 0x0f));
        // The other 32 bits, highest byte first: 14400000 frames (five minutes at 48000) give 00
        // DB BA 00.
        for (int i = 0; i < 4; ++i)
            count[1 + i] = (unsigned char) (frames >> (24 - 8 * i));
    }
}

//==================================================================================================
StandardOutputStream::StandardOutputStream (int fdIn, std::function<void (char*, size_t)> completeHeaderIn, size_t bufferBytes)
    : fd (fdIn), completeHeader (std::move (completeHeaderIn)), pending (bufferBytes)
{}

// A destructor cannot report an error, so a caller who needs to know calls flush() and then ok()
// first, as StreamOutput::finish() does.
StandardOutputStream::~StandardOutputStream() { drain(); }

bool StandardOutputStream::drain()
{
    // Runs at the first drain, on whatever is held then, so the whole header must be in the buffer
    // by that time. Clearing the function keeps later pieces of samples from being taken for a
    // header.
    if (completeHeader)
    {
        completeHeader (pending.data(), used);
        completeHeader = nullptr;
    }
    // A pipe may take less than it is offered, so the loop goes on from `done` until all is out or
    // a flag is set. A call interrupted by a signal is simply repeated.
    for (size_t done = 0; done < used && ok();)
    {
        const auto n = ::write (fd, pending.data() + done, used - done);
        if (n < 0 && errno == EINTR)
            continue;
        // EPIPE comes back as an error only where SIGPIPE does not end the process first.
        if (n < 0 && errno == EPIPE)
            readerGone = true;
        else if (n <= 0)
            failed = true;
        else
            done += (size_t) n;
    }
    sent += (juce::int64) used;
    used = 0;
    return ok();
}

bool StandardOutputStream::write (const void* data, size_t bytes)
{
    // The flags are not cleared anywhere, so after one failure every later write is refused.
    if (! ok())
        return false;
    auto* from = static_cast<const char*> (data);
    const auto skip = [&] (size_t n) {
        from += n;
        bytes -= n;
        position += (juce::int64) n;
    };

    // The data falls into up to three parts. With sent = 65536, used = 100 and position = 65530, a
    // write of 200 bytes drops 6 that have gone out, lays 100 over the held ones and appends 94.
    if (position < sent)
        skip ((size_t) juce::jmin ((juce::int64) bytes, sent - position));
    if (const auto held = sent + (juce::int64) used; position < held && bytes > 0)
    {
        const auto n = (size_t) juce::jmin ((juce::int64) bytes, held - position);
        std::memcpy (pending.data() + (position - sent), from, n);
        skip (n);
    }
    // Here position is the end of the stream. A full buffer is drained when a further byte
    // arrives, not before, so a short stream stays open to changes of its header until it is
    // flushed.
    while (bytes > 0)
    {
        if (used == pending.size() && ! drain())
            return false;
        const auto n = std::min (bytes, pending.size() - used);
        std::memcpy (pending.data() + used, from, n);
        used += n;
        skip (n);
    }
    return true;
}

bool StandardOutputStream::setPosition (juce::int64 newPosition)
{
    // The end itself is allowed, so that a writer can return there after rewriting its header;
    // beyond it there would be a gap that no byte fills.
    if (newPosition < 0 || newPosition > sent + (juce::int64) used)
        return false;
    position = newPosition;
    return true;
}

void StandardOutputStream::flush() { drain(); }

//==================================================================================================
StreamOutput::StreamOutput (int fd, const OutputFormat& format, int rate, juce::int64 totalFrames)
    : stream (fd,
              [format, totalFrames] (char* header, size_t bytes) {
                  completeStreamHeader (header, bytes, format.container, format.bits, totalFrames);
              }),
      writer (stream, format, rate, totalFrames, AudioFileWriter::Destination::stream)
{}

// The writer is declared after the stream and so destroyed before it: it can still write to the
// stream while it closes.
StreamOutput::~StreamOutput() = default;

void StreamOutput::failed()
{
    // Asked first, because a reader that quit is no error to report: its exit code is marked
    // silent, and the message is empty.
    if (stream.readerHasGone())
        fail (readerGone, {});
    fail (outputNotWritable, "cannot write to standard output");
}

void StreamOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! writer.write (buffer, numSamples))
        failed();
}

void StreamOutput::finish()
{
    // The result is kept while the flush goes on, so that what was written still leaves. An error
    // in that last drain shows in the stream's ok(), not in the writer's result.
    const auto written = writer.finish();
    stream.flush();
    if (! written || ! stream.ok())
        failed();
}
} // namespace audio
