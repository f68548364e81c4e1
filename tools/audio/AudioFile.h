// The output file: its format, the fades at its ends, and writing it so that no partial or unreadable
// file is ever left under the output's name.
#pragma once

#include "Failure.h"
#include "Fades.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

namespace render
{
// The render is built on what both commands share.
using namespace session;

enum class Container
{
    wav,
    flac,
    ogg,
    raw   // interleaved little-endian samples, no header: standard output only
};

struct OutputFormat
{
    Container container = Container::wav;
    int bits = 16;     // WAV, FLAC and raw; 32 is floating point
    int quality = 6;   // Ogg Vorbis, 0 to 10

    juce::String describe() const;
};

// The format the output's extension names; fails for an unknown extension, or a sample size,
// quality or rate that the format cannot take. `bits` 0 and `quality` -1 ask for the defaults.
OutputFormat chooseFormat (const juce::File& output, int bits, int quality, int rate);

// The same for standard output, by the --type given ("" for WAV).
OutputFormat chooseStreamFormat (const juce::String& type, int bits, int quality, int rate);

// One stereo file written through the framework's writers, with every failure of the stream seen.
class AudioFileWriter
{
public:
    AudioFileWriter (std::unique_ptr<juce::OutputStream>, const OutputFormat&, int rate);
    ~AudioFileWriter();

    bool write (const juce::AudioBuffer<float>&, int numSamples);

    // Completes the file (headers, last pages); false if anything failed to reach the stream.
    bool finish();

private:
    struct CheckingStream;
    std::unique_ptr<juce::OutputStream> target;
    CheckingStream* checking = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// A WAV file of more than 4 GiB must be RF64, whose sizes sit in its "ds64" chunk. The framework's
// writer switches to RF64 once the samples pass 4 GiB; this completes its ds64 chunk (the sample count)
// and turns a file whose samples end just short of 4 GiB, but which is longer, into RF64 as well.
// Does nothing to a file whose size a RIFF header can hold. False if the file is no WAV file the
// framework wrote.
bool makeLargeWavReadable (const juce::File&);

// A file written from the start, for a render: in large pieces, each handed on to the disk as soon as
// it is written, so that making the whole file durable at the end (flush) waits only for the last of
// it. Any failure, of a write or of the sync, is kept and seen through ok().
class DiskFileStream final : public juce::OutputStream
{
public:
    explicit DiskFileStream (const juce::File&, size_t bufferBytes = 1 << 20);
    ~DiskFileStream() override;

    bool openedOk() const { return fd >= 0; }
    bool ok() const { return fd >= 0 && ! failed; }

    void flush() override;
    bool setPosition (juce::int64) override;
    juce::int64 getPosition() override { return position + (juce::int64) used; }
    bool write (const void*, size_t) override;

private:
    bool put (const char*, size_t, juce::int64 at);
    bool drain();

    int fd = -1;
    std::vector<char> pending;
    size_t used = 0;
    juce::int64 position = 0;       // where the pending bytes go
    juce::int64 handedToDisk = 0;   // everything before it is on its way
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (DiskFileStream)
};

// Where the samples go: a file, or standard output.
class Output
{
public:
    virtual ~Output() = default;
    virtual void write (const juce::AudioBuffer<float>&, int numSamples) = 0;
    virtual void finish() = 0;
};

// A pipe cannot seek back, so a header gets the sizes of the whole stream before it leaves: a WAV
// header its RIFF and data sizes (or, beyond what they hold, 0xFFFFFFFF, which readers take as "to
// the end of the stream"), a FLAC header its number of frames. `header` holds at least the header.
void completeStreamHeader (char* header, size_t bytes, Container, int bits, juce::int64 totalFrames);

// Standard output (or any descriptor written from the start): written in large pieces; a reader
// that has gone (EPIPE) is told apart from other failures.
class StandardOutputStream final : public juce::OutputStream
{
public:
    // `completeHeader` sees the first bytes once, before they are written.
    StandardOutputStream (int fd, std::function<void (char*, size_t)> completeHeader = {}, size_t bufferBytes = 1 << 16);
    ~StandardOutputStream() override;

    bool ok() const { return ! failed && ! readerGone; }
    bool readerHasGone() const { return readerGone; }

    void flush() override;
    // Only to where it is: a writer that seeks back wants to rewrite its header, which a pipe cannot
    // take, so what it writes after that is dropped.
    bool setPosition (juce::int64) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t) override;

private:
    bool drain();

    const int fd;
    std::function<void (char*, size_t)> completeHeader;
    std::vector<char> pending;
    size_t used = 0;
    juce::int64 position = 0;
    bool failed = false, readerGone = false, rewriting = false;

    JUCE_DECLARE_NON_COPYABLE (StandardOutputStream)
};

// The render written to standard output as a stream of known length.
class StreamOutput final : public Output
{
public:
    StreamOutput (int fd, const OutputFormat&, int rate, juce::int64 totalFrames);
    ~StreamOutput() override;

    void write (const juce::AudioBuffer<float>&, int numSamples) override;
    void finish() override;

private:
    struct Forward;
    [[noreturn]] void failed();

    const OutputFormat format;
    std::unique_ptr<StandardOutputStream> stream;
    std::unique_ptr<AudioFileWriter> writer;  // WAV and FLAC; raw samples go straight to the stream
    std::vector<char> interleaved;
    std::vector<int> scratch;
};

// The output, written under a temporary name beside it and renamed when complete.
class OutputFile final : public Output
{
public:
    OutputFile (const juce::File& output, const OutputFormat&, int rate);

    void write (const juce::AudioBuffer<float>&, int numSamples) override;
    void finish() override;
    const juce::File& written() const { return temporary.getFile(); }
    void keep();

private:
    const juce::File output;
    const OutputFormat format;
    juce::TemporaryFile temporary;
    std::unique_ptr<AudioFileWriter> writer;
};
} // namespace render
