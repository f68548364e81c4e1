// The render written to standard output as a stream of known length. A pipe cannot be rewound, so
// the header leaves with the sizes of the whole render; a reader that quits is told apart from other
// failures.
#pragma once

#include "audio/AudioFile.h"

#include <functional>
#include <vector>

namespace audio
{
// libsndfile sizes a header by what has been written, and only once it is closed; this completes its
// header for no samples for `totalFrames`: a WAV header its RIFF, data and fact sizes (or, beyond
// what they hold, 0xFFFFFFFF, which readers take as "to the end of the stream"), a FLAC header its
// number of frames. `header` holds at least the header.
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
    // Anywhere up to the end. Bytes still held take what is written over them; bytes gone out
    // cannot, and what a writer rewrites there (its header, which left complete) is dropped.
    bool setPosition (juce::int64) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t) override;

private:
    bool drain();

    const int fd;
    std::function<void (char*, size_t)> completeHeader;
    std::vector<char> pending; // the bytes after those sent
    size_t used = 0;
    juce::int64 sent = 0, position = 0;
    bool failed = false, readerGone = false;

    JUCE_DECLARE_NON_COPYABLE (StandardOutputStream)
};

class StreamOutput final : public Output
{
public:
    StreamOutput (int fd, const OutputFormat&, int rate, juce::int64 totalFrames);
    ~StreamOutput() override;

    void write (const juce::AudioBuffer<float>&, int numSamples) override;
    void finish() override;

private:
    [[noreturn]] void failed();

    StandardOutputStream stream;
    AudioFileWriter writer;
};
} // namespace audio
