#include "Writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace render
{
juce::String OutputFormat::describe() const
{
    switch (container)
    {
        case Container::wav:  return bits == 32 ? "32-bit float" : juce::String (bits) + "-bit";
        case Container::flac: return juce::String (bits) + "-bit FLAC";
        case Container::ogg:  return "Ogg Vorbis, quality " + juce::String (quality);
        case Container::raw:  return bits == 32 ? "raw 32-bit float" : "raw 16-bit";
    }
    return {};
}

OutputFormat chooseFormat (const juce::File& output, int bits, int quality, int rate)
{
    OutputFormat f;
    const auto extension = output.getFileExtension().toLowerCase();
    if (extension == ".wav")       f.container = Container::wav;
    else if (extension == ".flac") f.container = Container::flac;
    else if (extension == ".ogg")  f.container = Container::ogg;
    else fail (usageError, "the output's name must end in .wav, .flac or .ogg: " + output.getFileName());

    if (f.container != Container::ogg && quality >= 0)
        fail (usageError, "--quality applies to .ogg output only; " + output.getFileName() + " is "
                              + (f.container == Container::wav ? "WAV" : "FLAC"));
    if (f.container == Container::ogg && bits != 0)
        fail (usageError, "--bits applies to .wav and .flac output; Ogg Vorbis has no fixed sample size");
    if (f.container == Container::flac && bits == 32)
        fail (usageError, "FLAC takes --bits 16 or 24, not 32");
    if (f.container == Container::ogg && rate > 192000)
        fail (badTiming, "Ogg Vorbis takes rates up to 192000 Hz, not " + juce::String (rate));

    if (bits != 0)
        f.bits = bits;
    if (quality >= 0)
        f.quality = quality;
    return f;
}

OutputFormat chooseStreamFormat (const juce::String& type, int bits, int quality, int rate)
{
    if (quality >= 0)
        fail (usageError, "--quality applies to .ogg output only; standard output takes WAV, FLAC or raw samples");
    if (type == "raw")
    {
        if (bits != 0 && bits != 16 && bits != 32)
            fail (usageError, "raw output takes --bits 16 or 32, not " + juce::String (bits));
        OutputFormat f;
        f.container = Container::raw;
        f.bits = bits != 0 ? bits : 16;
        return f;
    }
    return chooseFormat (juce::File ("/standard-output." + (type.isEmpty() ? juce::String ("wav") : type)), bits, quality, rate);
}

//==================================================================================================
// Passes everything on to the file, and remembers a write that failed: the Ogg writer, for one,
// does not look at what its stream returns.
struct AudioFileWriter::CheckingStream final : juce::OutputStream
{
    explicit CheckingStream (juce::OutputStream& t) : target (t) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override
    {
        if (! target.setPosition (position))
            failed = true;
        return ! failed;
    }

    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t bytes) override
    {
        if (! target.write (data, bytes))
            failed = true;
        return ! failed;
    }

    juce::OutputStream& target;
    bool failed = false;
};

AudioFileWriter::AudioFileWriter (std::unique_ptr<juce::OutputStream> stream, const OutputFormat& format, int rate)
    : target (std::move (stream))
{
    auto options = juce::AudioFormatWriterOptions {}.withSampleRate (rate).withNumChannels (2);
    std::unique_ptr<juce::AudioFormat> audioFormat;

    switch (format.container)
    {
        case Container::wav:
            audioFormat = std::make_unique<juce::WavAudioFormat>();
            options = options.withBitsPerSample (format.bits)
                          .withSampleFormat (format.bits == 32 ? juce::AudioFormatWriterOptions::SampleFormat::floatingPoint
                                                               : juce::AudioFormatWriterOptions::SampleFormat::integral);
            break;
        case Container::flac:
            audioFormat = std::make_unique<juce::FlacAudioFormat>();
            options = options.withBitsPerSample (format.bits);
            break;
        case Container::ogg:
            audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
            options = options.withBitsPerSample (32).withQualityOptionIndex (format.quality);
            break;
        case Container::raw:
            fail (renderFailed, "internal error: raw samples have no file writer");
    }

    auto checkingStream = std::make_unique<CheckingStream> (*target);
    checking = checkingStream.get();
    std::unique_ptr<juce::OutputStream> handedOver (std::move (checkingStream));
    writer = audioFormat->createWriterFor (handedOver, options);
    if (writer == nullptr)
        fail (badTiming, audioFormat->getFormatName() + " cannot be written as " + format.describe() + " at " + juce::String (rate) + " Hz");
}

AudioFileWriter::~AudioFileWriter() = default;

bool AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) && ! checking->failed;
}

bool AudioFileWriter::finish()
{
    if (writer == nullptr)
        return false;
    const auto failedSoFar = checking->failed;
    writer.reset();  // writes the last headers or pages, and deletes the checking stream
    checking = nullptr;
    target->flush();
    const auto* file = dynamic_cast<DiskFileStream*> (target.get());
    const auto ok = ! failedSoFar && (file == nullptr || file->ok());
    target.reset();
    return ok;
}

//==================================================================================================
bool makeLargeWavReadable (const juce::File& file)
{
    constexpr juce::int64 fourGiB = (juce::int64) 1 << 32;
    const auto fileSize = file.getSize();
    if (fileSize <= fourGiB + 7)
        return true;

    char header[512] = {};
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.read (header, sizeof (header)) != (int) sizeof (header))
            return false;
    }
    const auto id = [&] (int at) { return juce::String (header + at, 4); };
    const auto int32At = [&] (int at) { return (int) juce::ByteOrder::littleEndianInt (header + at); };

    // The framework's header keeps room for a ds64 chunk: a "JUNK" chunk first (28 bytes after a
    // WAVE_FORMAT_EXTENSIBLE "fmt ", 52 after a plain one), or the "ds64" chunk itself.
    const auto firstSize = int32At (16);
    if ((id (0) != "RIFF" && id (0) != "RF64") || id (8) != "WAVE" || (id (12) != "JUNK" && id (12) != "ds64")
        || (firstSize != 28 && firstSize != 52))
        return false;

    int fmtChunk = -1, dataChunk = -1;
    for (int at = 12; at + 8 <= (int) sizeof (header) && dataChunk < 0; at += 8 + ((int32At (at + 4) + 1) & ~1))
    {
        if (id (at) == "fmt ")
            fmtChunk = at;
        if (id (at) == "data")
            dataChunk = at;
    }
    if (fmtChunk < 0 || dataChunk < 0)
        return false;
    const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (header + fmtChunk + 8 + 12);
    if (blockAlign <= 0)
        return false;

    const auto dataBytes = fileSize - (dataChunk + 8);
    const auto frames = dataBytes / blockAlign;

    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    const auto writeId = [&] (juce::int64 at, const char* text) { return out.setPosition (at) && out.write (text, 4); };

    auto ok = writeId (0, "RF64") && out.writeInt (-1)
           && writeId (12, "ds64") && out.writeInt (28)
           && out.writeInt64 (fileSize - 8) && out.writeInt64 (dataBytes) && out.writeInt64 (frames) && out.writeInt (0)
           // Readers take a "data" size that fits as it is (the framework's own reader insists on it).
           && writeId (dataChunk, "data") && out.writeInt (dataBytes < fourGiB ? (int) (juce::uint32) dataBytes : -1);
    if (firstSize == 52)  // what the ds64 chunk leaves of the room stays padding
        ok = ok && writeId (12 + 8 + 28, "JUNK") && out.writeInt (16) && out.writeRepeatedByte (0, 16);
    out.flush();
    return ok && out.getStatus().wasOk();
}

//==================================================================================================
DiskFileStream::DiskFileStream (const juce::File& file, size_t bufferBytes)
    : pending (bufferBytes)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

DiskFileStream::~DiskFileStream()
{
    if (fd >= 0)
    {
        drain();
        ::close (fd);
    }
}

bool DiskFileStream::put (const char* data, size_t bytes, juce::int64 at)
{
    while (bytes > 0 && ! failed)
    {
        const auto n = ::pwrite (fd, data, bytes, (off_t) at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed = true;
        else
        {
            data += n;
            bytes -= (size_t) n;
            at += n;
        }
    }
    return ! failed;
}

bool DiskFileStream::drain()
{
    if (! ok())
        return false;
    const auto written = put (pending.data(), used, position);
    position += (juce::int64) used;
    used = 0;
#if JUCE_LINUX
    // Start writing the new stretch to the disk now, while the render goes on, instead of leaving
    // it all to the sync at the end.
    if (written && position > handedToDisk)
    {
        ::sync_file_range (fd, (off_t) handedToDisk, (off_t) (position - handedToDisk), SYNC_FILE_RANGE_WRITE);
        handedToDisk = position;
    }
#endif
    return written;
}

bool DiskFileStream::write (const void* data, size_t bytes)
{
    if (! ok())
        return false;
    if (used + bytes > pending.size() && ! drain())
        return false;
    if (bytes >= pending.size())
    {
        const auto written = put (static_cast<const char*> (data), bytes, position);
        position += (juce::int64) bytes;
        return written;
    }
    std::memcpy (pending.data() + used, data, bytes);
    used += bytes;
    return true;
}

bool DiskFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || ! drain())
        return false;
    position = newPosition;
    return true;
}

void DiskFileStream::flush()
{
    if (drain() && ::fsync (fd) != 0)
        failed = true;
}

//==================================================================================================
void completeStreamHeader (char* header, size_t bytes, Container container, int bits, juce::int64 totalFrames)
{
    const auto id = [&] (size_t at, const char* name) { return at + 4 <= bytes && std::memcmp (header + at, name, 4) == 0; };

    if (container == Container::wav && id (0, "RIFF") && id (8, "WAVE"))
    {
        // The framework wrote its header for no samples; it completes it, once the samples are in,
        // to the same sizes: the data chunk's size, and the RIFF size grown by it, even.
        const auto dataBytes = (juce::uint64) totalFrames * 2 * (juce::uint64) (bits / 8);
        auto riffBytes = (juce::uint64) juce::ByteOrder::littleEndianInt (header + 4) + dataBytes + (dataBytes & 1);
        riffBytes += riffBytes & 1;
        const auto fits = riffBytes <= 0xffffffffu;

        for (size_t at = 12; at + 8 <= bytes; at += 8 + ((juce::ByteOrder::littleEndianInt (header + at + 4) + 1) & ~1u))
            if (id (at, "data"))
            {
                const auto size = juce::ByteOrder::swapIfBigEndian (fits ? (juce::uint32) dataBytes : 0xffffffffu);
                std::memcpy (header + at + 4, &size, 4);
                break;
            }
        const auto size = juce::ByteOrder::swapIfBigEndian (fits ? (juce::uint32) riffBytes : 0xffffffffu);
        std::memcpy (header + 4, &size, 4);
    }

    // FLAC: the stream info block comes first; its 36-bit frame count ends at its byte 17.
    if (container == Container::flac && id (0, "fLaC") && bytes >= 8 + 18 && (header[4] & 0x7f) == 0)
    {
        auto* count = reinterpret_cast<unsigned char*> (header + 8 + 13);
        const auto frames = (juce::uint64) totalFrames;
        count[0] = (unsigned char) ((count[0] & 0xf0) | ((frames >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            count[1 + i] = (unsigned char) (frames >> (24 - 8 * i));
    }
}

StandardOutputStream::StandardOutputStream (int fdIn, std::function<void (char*, size_t)> completeHeaderIn, size_t bufferBytes)
    : fd (fdIn), completeHeader (std::move (completeHeaderIn)), pending (bufferBytes)
{
}

StandardOutputStream::~StandardOutputStream()
{
    drain();
}

bool StandardOutputStream::drain()
{
    if (completeHeader)
    {
        completeHeader (pending.data(), used);
        completeHeader = nullptr;
    }
    for (size_t done = 0; done < used && ok();)
    {
        const auto n = ::write (fd, pending.data() + done, used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            readerGone = true;
        else if (n <= 0)
            failed = true;
        else
            done += (size_t) n;
    }
    used = 0;
    return ok();
}

bool StandardOutputStream::write (const void* data, size_t bytes)
{
    if (rewriting)
        return true;
    if (! ok())
        return false;
    for (auto* from = static_cast<const char*> (data); bytes > 0;)
    {
        if (used == pending.size() && ! drain())
            return false;
        const auto n = std::min (bytes, pending.size() - used);
        std::memcpy (pending.data() + used, from, n);
        used += n;
        from += n;
        bytes -= n;
        position += (juce::int64) n;
    }
    return true;
}

bool StandardOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return true;
    rewriting = true;
    return false;
}

void StandardOutputStream::flush()
{
    drain();
}

//==================================================================================================
// The framework's writer owns its stream; the stream itself stays here, where its state is asked.
struct StreamOutput::Forward final : juce::OutputStream
{
    explicit Forward (StandardOutputStream& t) : target (t) {}
    void flush() override { target.flush(); }
    bool setPosition (juce::int64 p) override { return target.setPosition (p); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t bytes) override { return target.write (data, bytes); }
    StandardOutputStream& target;
};

StreamOutput::StreamOutput (int fd, const OutputFormat& formatIn, int rate, juce::int64 totalFrames)
    : format (formatIn)
{
    if (format.container == Container::raw)
    {
        stream = std::make_unique<StandardOutputStream> (fd);
        return;
    }
    stream = std::make_unique<StandardOutputStream> (fd, [c = format.container, b = format.bits, totalFrames] (char* header, size_t bytes) {
        completeStreamHeader (header, bytes, c, b, totalFrames);
    });
    writer = std::make_unique<AudioFileWriter> (std::make_unique<Forward> (*stream), format, rate);
}

StreamOutput::~StreamOutput() = default;

void StreamOutput::failed()
{
    if (stream->readerHasGone())
        fail (readerGone, {});
    fail (outputNotWritable, "cannot write to standard output");
}

void StreamOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer != nullptr)
    {
        if (! writer->write (buffer, numSamples))
            failed();
        return;
    }

    // Interleaved, and converted as the framework's writers convert, so that raw 16-bit samples are
    // the bytes of the WAV file's samples.
    const auto bytesPerSample = format.bits / 8;
    interleaved.resize ((size_t) (numSamples * 2 * bytesPerSample));
    if (format.bits == 32)
    {
        using Dest = juce::AudioData::Pointer<juce::AudioData::Float32, juce::AudioData::LittleEndian, juce::AudioData::Interleaved, juce::AudioData::NonConst>;
        using Source = juce::AudioData::Pointer<juce::AudioData::Float32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::Const>;
        for (int ch = 0; ch < 2; ++ch)
            Dest (interleaved.data() + ch * bytesPerSample, 2).convertSamples (Source (buffer.getReadPointer (ch)), numSamples);
    }
    else
    {
        using Dest = juce::AudioData::Pointer<juce::AudioData::Int16, juce::AudioData::LittleEndian, juce::AudioData::Interleaved, juce::AudioData::NonConst>;
        using Source = juce::AudioData::Pointer<juce::AudioData::Int32, juce::AudioData::NativeEndian, juce::AudioData::NonInterleaved, juce::AudioData::Const>;
        scratch.resize ((size_t) numSamples);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* from = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                const double sample = from[i];
                scratch[(size_t) i] = sample <= -1.0 ? std::numeric_limits<int>::min()
                                    : sample >= 1.0  ? std::numeric_limits<int>::max()
                                                     : juce::roundToInt (std::numeric_limits<int>::max() * sample);
            }
            Dest (interleaved.data() + ch * bytesPerSample, 2).convertSamples (Source (scratch.data()), numSamples);
        }
    }
    if (! stream->write (interleaved.data(), interleaved.size()))
        failed();
}

void StreamOutput::finish()
{
    const auto written = writer == nullptr || writer->finish();
    writer.reset();
    stream->flush();
    if (! written || ! stream->ok())
        failed();
}

//==================================================================================================
OutputFile::OutputFile (const juce::File& outputIn, const OutputFormat& formatIn, int rate)
    : output (outputIn), format (formatIn), temporary (outputIn)  // beside the output: the rename stays on one file system
{
    auto stream = std::make_unique<DiskFileStream> (temporary.getFile());
    if (! stream->openedOk())
        fail (outputNotWritable, "cannot write into " + output.getParentDirectory().getFullPathName());
    writer = std::make_unique<AudioFileWriter> (std::move (stream), format, rate);
}

void OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! writer->write (buffer, numSamples))
        fail (outputNotWritable, "cannot write " + output.getFullPathName() + " (disk full?)");
}

void OutputFile::finish()
{
    if (! writer->finish())
        fail (outputNotWritable, "cannot write " + output.getFullPathName() + " (disk full?)");
    writer.reset();
    if (format.container == Container::wav && ! makeLargeWavReadable (temporary.getFile()))
        fail (outputNotWritable, "cannot complete the RF64 header of " + output.getFullPathName());
}

void OutputFile::keep()
{
    if (! temporary.overwriteTargetFileWithTemporary())
        fail (outputNotWritable, "cannot write " + output.getFullPathName());
}
} // namespace render
