// A soundtrack as an endless bed: a file tagged SBAGEN_LOOPER plays as segments picked at random
// from it and cross-faded, never the same twice in a row, for as long as the session lasts; and the
// tags that say so, with the ReplayGain a soundtrack's level takes.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace audio
{
// What a soundtrack's tags (Vorbis comments, in Ogg Vorbis, Ogg Opus and FLAC files) say about how
// it plays. Other formats, and files whose tags cannot be read, have none.
struct SoundtrackTags
{
    std::optional<juce::String> looper; // SBAGEN_LOOPER
    std::optional<double> trackGainDb; // REPLAYGAIN_TRACK_GAIN
};

SoundtrackTags readSoundtrackTags (const juce::File&);
// The same, from the first bytes of a file (tests, and files already in memory).
SoundtrackTags readSoundtrackTags (const void* data, size_t size);

// The soundtrack's gain from its ReplayGain, as SBaGen takes it: the track gain less 3 dB (SBaGen
// rounds the factor to sixteenths, up to 0.3 dB away from this); 1 without one.
double replayGain (const SoundtrackTags&);

// `-m river.ogg#1`: the file, and the group of the looper's settings the name picks (0 without).
// A name whose # is not followed by digits alone is a file name as it stands.
std::pair<juce::String, int> splitLoopGroup (const juce::String& name);

// How the bed is made, from the tag's entries: s<dur> or s<min>-<max> (each segment's length in
// seconds, fixed or at random between; the whole part without), f<dur> (the cross-fade, 1 s),
// c1 or c2 (one segment at a time, or two streams at once), w0 or w1 (the second stream's ears
// swapped), d<min>-<max> (the part of the file, in seconds, segments come from), and #<n> (the
// entries after it apply only to group n; those before the first # always).
struct LoopSettings
{
    double shortest = -1.0, longest = -1.0; // seconds; < 0: the whole part
    double fade = 1.0;
    int streams = 1;
    bool swapSecond = true;
    double partFrom = 0.0, partTo = -1.0; // seconds; < 0: to the end
};

// The settings for the group, or nullopt with `problem` saying what in the tag is wrong.
std::optional<LoopSettings> parseLoopTag (const juce::String& tag, int group, juce::String& problem);

// A soundtrack decoded once through at the session's rate, for the looper: at most `longest` seconds
// of it (the bed is held in memory, 23 MB a minute at 48 kHz). Throws session::Failure as Music does.
struct Decoded
{
    std::vector<float> left, right;
};
Decoded decodeForLooper (const juce::File&, int sessionRate, double longest = 600.0);

class Looper
{
public:
    // The soundtrack decoded whole at the session's rate, one cycle; the picks follow from the seed,
    // so a render is the same each time.
    Looper (std::vector<float> left, std::vector<float> right, double sampleRate, const LoopSettings&,
            std::uint64_t seed = 0x6265642d6c6f6f70ull);

    // Where the next read starts: the samples a run from 0 has there (the picks are replayed, no
    // audio is made). Off the audio thread.
    void startAt (std::int64_t sample);

    // The next n samples of each ear, written (not added). Never allocates, locks or touches a file.
    void read (float* left, float* right, int n) noexcept;

    // The largest sample read() can write: the soundtrack's own, where two pieces of it meet at the
    // top of an equal-power cross-fade (sqrt 2), in each stream.
    double peak() const { return bound; }

private:
    struct Piece
    {
        std::int64_t begin = 0, from = 0, length = 0; // in the session; in the file
    };

    struct Stream
    {
        std::uint64_t random = 0;
        Piece current, next;
        std::array<std::int64_t, 2> recent {}; // where the last pieces started in the file
        int heard = 0;
        bool swapped = false;
    };

    Piece pick (Stream&) const;
    void reset (Stream&, std::uint64_t seed, bool halfWay) const;
    void advance (Stream&) const;

    std::vector<float> left, right;
    double rate;
    std::int64_t partFrom = 0, partLength = 0, shortest = 0, longest = 0, fade = 0;
    std::uint64_t seed;
    std::vector<Stream> streams;
    std::int64_t at = 0;
    float streamGain = 1.0f;
    double bound = 0.0;
};
} // namespace audio
