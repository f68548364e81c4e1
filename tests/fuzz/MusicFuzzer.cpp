// libFuzzer target: a music file (--mix) as the commands read it: the bytes as a file of some
// extension, opened and checked, then decoded, folded, looped and resampled for a few thousand
// samples from some start. A damaged or crafted file may only give the door's own failure, and every
// sample is a number within the music's peak.
#include "FuzzInput.h"
#include "audio/Music.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input in (data, size);
    const char* extensions[] = { ".wav", ".flac", ".ogg", ".opus", ".mp3" };
    const int sessionRates[] = { 8000, 44100, 48000, 96000 };
    const auto extension = in.pick (extensions);
    const auto sessionRate = in.pick (sessionRates);
    const auto start = (juce::int64) in.read<uint16_t>() * 7;
    const auto bytes = in.rest();

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zelvora-music-fuzz-" + juce::String (getpid()) + extension);
    // Written in place and removed with plain calls: JUCE's replaceWithData goes through a temporary
    // file and a rename, which cost about as much as a short music file's whole run.
    const auto path = file.getFullPathName().toStdString();
    if (auto* out = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (bytes.data(), 1, bytes.size(), out);
        std::fclose (out);
    }
    try
    {
        audio::Music music (file, sessionRate);
        music.startAt (start);
        float left[1024], right[1024];
        for (int block = 0; block < 4; ++block)
        {
            const auto ok = music.read (left, right, 1024);
            for (int i = 0; i < 1024; ++i)
                fuzz::check (std::abs (left[i]) <= audio::musicPeak && std::abs (right[i]) <= audio::musicPeak, "music fuzzer",
                             "a sample beyond the music's peak, or no number");
            if (! ok)
            {
                fuzz::check (music.failure().has_value(), "music fuzzer", "a read failed without a reason");
                break;
            }
        }
    }
    catch (const session::Failure& failure)
    {
        fuzz::check (failure.code == session::musicFileError, "music fuzzer", "a refusal with another exit code");
    }
    std::remove (path.c_str());
    return 0;
}
