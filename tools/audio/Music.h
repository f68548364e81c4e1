// A music file under the beats: decoded through libsndfile (WAV and RF64, FLAC, Ogg Vorbis and
// Opus, MP3), folded to two ears, looped, and resampled to the session's rate by libsoxr. It is read
// as it plays, a few seconds ahead, so that a file of hours costs no more memory than one of minutes.
#pragma once

#include "core/Failure.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace audio
{
// The largest sample the music reaches through the resampler, +3.5 dB over the file's own peak: the
// file's samples are held to -1..1 and the loop's cross-fade never goes beyond its two sides, but the
// resampler's filter rings beyond them (a full-scale square of a musical frequency to about 1.28, the
// peaks between the samples of a loud master to +3 dB), and noise or squares a few samples long ring
// further: what goes beyond this is held to it.
inline constexpr float musicPeak = 1.5f;

class Music
{
public:
    // Opens and checks the file (its header, and its last frames, where a truncated file fails), and
    // decodes it once to find its peak; throws session::Failure { musicFileError, one line naming the
    // file and why }.
    Music (const juce::File&, int sessionRate);
    ~Music();

    // Where the first read starts: the music's position at this session sample, loops counted. Call it
    // once (0 for the start), before the first read.
    void startAt (juce::int64 sessionSample);

    // Writes the next n samples of each ear, decoded and resampled as it goes: the commands call it off
    // the audio thread (the player plays ahead into a ring). False, with silence, once the file has
    // failed part way: failure() says why.
    bool read (float* left, float* right, int n);

    std::optional<session::Failure> failure() const;

    // The largest sample read() can write: the file's own peak in two ears, times musicPeak when it is
    // resampled.
    float peak() const;

    double seconds() const { return (double) frames / rate; }
    int fileRate() const { return rate; }
    int fileChannels() const { return channels; }

private:
    struct Decoder;

    void produce(); // the next piece of the music at the session's rate, into `piece`
    bool fail (const juce::String& why);

    const juce::File file;
    const int sessionRate;
    int rate = 0, channels = 0;
    juce::int64 frames = 0;
    int fadeFrames = 0; // the loop's cross-fade, at the file's rate
    float filePeak = 1.0f; // the largest sample of the file, folded

    std::unique_ptr<Decoder> decoder;
    void* resampler = nullptr; // libsoxr's, when the rates differ

    // The producer's side: the block decoded last and how much of it the resampler took; the piece
    // made from it, and how far the reader has taken it.
    std::vector<float> input; // interleaved pairs
    int inputAt = 0, inputHeld = 0;
    std::vector<float> piece; // interleaved pairs
    int pieceFrames = 0, pieceTaken = 0;
    juce::int64 discard = 0; // session samples still to drop after a start

    bool failed = false;
    juce::String failureMessage;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (Music)
};
} // namespace audio
