// Audio files written through libsndfile: one stereo file onto any stream, and the render's output
// file, written so that no partial or unreadable file is ever left under the output's name.
#pragma once

#include "audio/DiskFile.h"
#include "audio/Format.h"
#include "core/SafeReplace.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

struct sf_private_tag;

namespace audio
{
// One stereo file, with every failure of the stream seen. Its header comes first, written for no
// samples and rewritten at the end, which a stream that cannot be rewound does ahead (Stream.h).
class AudioFileWriter
{
public:
    // A WAV file whose sizes a RIFF header cannot hold is written as RF64, which a file on disk can
    // be; a stream stays RIFF, the one that players reading a pipe (aplay) know.
    enum class Destination
    {
        file,
        stream
    };

    // `frames`: what the whole file will hold; writing more is an internal error.
    AudioFileWriter (juce::OutputStream&, const OutputFormat&, int rate, juce::int64 frames, Destination = Destination::file);
    ~AudioFileWriter();

    bool write (const juce::AudioBuffer<float>&, int numSamples);

    // Completes the file (headers, last pages) and flushes the stream; false if anything failed to
    // reach it.
    bool finish();

private:
    struct Target;
    std::unique_ptr<Target> target;
    sf_private_tag* file = nullptr;
    bool integers = false;
    juce::int64 frames = 0, written = 0;
    std::vector<int> ints;
    std::vector<float> floats;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};

// Where the render's samples go: a file, or standard output.
class Output
{
public:
    virtual ~Output() = default;
    virtual void write (const juce::AudioBuffer<float>&, int numSamples) = 0;
    virtual void finish() = 0;
};

// The output, written under a temporary name beside it and renamed when complete.
class OutputFile final : public Output
{
public:
    OutputFile (const juce::File& output, const OutputFormat&, int rate, juce::int64 frames);

    void write (const juce::AudioBuffer<float>&, int numSamples) override;
    void finish() override;
    const juce::File& written() const { return replacement.temporary(); }
    void keep();

private:
    const juce::File output;
    session::Replacement replacement;
    std::unique_ptr<DiskFileStream> stream;
    std::unique_ptr<AudioFileWriter> writer;
};
} // namespace audio
