/*
 * Opens an audio file through libsndfile, takes its channel count, rate and length once, and then
 * serves de-interleaved blocks from a read position that libsndfile keeps. If opening fails the
 * handle stays null, and seek and read refuse without calling the library.
 */
#include "audio/AudioFileReader.h"

#include <sndfile.h>

namespace audio
{
AudioFileReader::AudioFileReader (const juce::File& path)
{
    SF_INFO info {};
    file = sf_open (path.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (file == nullptr)
        return;
    numChannels = info.channels;
    sampleRate = info.samplerate;
    numFrames = info.frames;
}

AudioFileReader::~AudioFileReader()
{
    if (file != nullptr)
        sf_close (file);
}

bool AudioFileReader::seek (juce::int64 frame) { return file != nullptr && sf_seek (file, frame, SEEK_SET) == frame; }

int AudioFileReader::read (juce::AudioBuffer<float>& buffer, int n)
{
    if (file == nullptr || n <= 0)
        return 0;
    n = juce::jmin (n, buffer.getNumSamples());
    interleaved.resize ((size_t) n * (size_t) numChannels);
    const auto got = (int) sf_readf_float (file, interleaved.data(), n);
    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
    {
        auto* to = buffer.getWritePointer (ch);
        // In a stereo file, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
        for (int i = 0; i < got; ++i)
            to[i] = interleaved[(size_t) (i * numChannels + ch)];
    }
    return got;
}
} // namespace audio
