// Audio files read through libsndfile, in any format it reads (WAV and RF64, FLAC, Ogg Vorbis and
// Opus, MP3), as floating-point samples, a channel of the file to a channel of the buffer.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct sf_private_tag;

namespace audio
{
class AudioFileReader
{
public:
    explicit AudioFileReader (const juce::File&);
    ~AudioFileReader();

    bool openedOk() const { return file != nullptr; }
    int channels() const { return numChannels; }
    double rate() const { return sampleRate; }
    juce::int64 frames() const { return numFrames; }

    // Where the next read starts.
    bool seek (juce::int64 frame);

    // Up to `n` frames into the start of the buffer, as many channels as both have; the frames read.
    int read (juce::AudioBuffer<float>&, int n);

private:
    sf_private_tag* file = nullptr;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 numFrames = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};
} // namespace audio
