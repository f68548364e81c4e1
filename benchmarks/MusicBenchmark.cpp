// What music under the beats costs: decoding, folding, looping and resampling a file, per second of
// music at 48 kHz, as both commands read it while they play ahead.
#include "audio/Music.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <unistd.h>
#include <vector>

namespace
{
struct Kind
{
    const char* label;
    const char* extension;
    // The format joins libsndfile's container and encoding flags; a rate other than 48000 means
    // reading the file includes resampling.
    int format, rate;
};

const Kind kinds[] {
    { "WAV 16-bit 48 kHz", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000 },
    { "WAV 16-bit 44.1 kHz", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100 },
    { "FLAC 24-bit 96 kHz", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000 },
    { "Ogg Vorbis 44.1 kHz", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100 },
    { "Opus 48 kHz", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000 },
    { "MP3 44.1 kHz", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100 },
};

// Ten seconds of two tones, written once per kind; the music loops over them.
juce::File fixture (const Kind& kind)
{
    // The process id keeps benchmarks running at the same time from writing over each other's
    // files.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zelvora-music-benchmark-" + juce::String (getpid()) + kind.extension);
    SF_INFO info {};
    info.samplerate = kind.rate;
    info.channels = 2;
    info.format = kind.format;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // Ten seconds of interleaved stereo: at 48000 Hz, 960000 floats for 480000 frames.
    std::vector<float> samples ((size_t) kind.rate * 20);
    for (size_t i = 0; i < samples.size() / 2; ++i)
    {
        // In ten seconds the tones complete 4400 and 5500 whole cycles, so the written samples
        // loop without a jump in phase.
        samples[2 * i] = (float) (0.5 * std::sin (6.283185307179586 * 440.0 * (double) i / kind.rate));
        samples[2 * i + 1] = (float) (0.5 * std::sin (6.283185307179586 * 550.0 * (double) i / kind.rate));
    }
    // The count is in frames, hence half the number of floats.
    sf_writef_float (sf, samples.data(), (sf_count_t) samples.size() / 2);
    // Closing completes the file, so this must come before the music opens it.
    sf_close (sf);
    return file;
}

void offline (benchmark::State& state)
{
    const auto& kind = kinds[state.range (0)];
    const auto file = fixture (kind);
    constexpr int rate = 48000, block = 512;
    std::vector<float> left (block), right (block);
    audio::Music music (file, rate);
    music.startAt (0);
    // One iteration is about a second of music: 48000 / 512 is 93.75, so 94 blocks, or 48128
    // frames, are read.
    for (auto _ : state)
        for (int done = 0; done < rate; done += block)
        {
            music.read (left.data(), right.data(), block);
            benchmark::DoNotOptimize (left.data());
        }
    state.SetLabel (kind.label);
    // Iterations per second of measured time: at 20 ms each, 50 times real time.
    state.counters["x_real_time"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    file.deleteFile();
}
} // namespace

// DenseRange includes its upper end, so the indices run from 0 to 5.
BENCHMARK (offline)->DenseRange (0, (int) std::size (kinds) - 1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
