// A score whose timeline holds tone voices, played as both commands play it: the tones per ear at the
// timeline's frequencies and levels, the instrument left out, the same samples resumed part way as in
// one run; full tone-sets that the headroom rule lets play, under full scale; the soundtrack at the
// timeline's gain when the timeline follows it, and a soundtrack tagged SBAGEN_LOOPER as the
// looper's bed at its ReplayGain.
#include "audio/Looper.h"
#include "session/Performance.h"
#include "session/Settings.h"

#include "../support/ScratchFolder.h"
#include "../support/Spectrum.h"
#include "../support/TableRows.h"
#include "../support/Timelines.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

using namespace session;
using namespace timelines;

namespace
{
constexpr int rate = 48000;

Score scoreOf (ToneTimeline tones, double seconds = 4.0)
{
    Score s;
    s.plugin = juce::File (ZELVORA_BUNDLE);
    s.seconds = seconds;
    s.rate = rate;
    s.tones = std::move (tones);
    return s;
}

struct Rendered
{
    std::vector<float> left, right; // from where the session starts
    double toneGain = 1.0;
    juce::String note; // the report's line on the fits
};

// With `passes` > 1, looped (--loop): each pass after the first one after the other.
Rendered render (const Score& score, int passes = 1)
{
    Session s (score, readStartingSettings (score), rate);
    Performance performance (s, passes > 1);
    juce::AudioBuffer<float> buffer (2, s.host.blockSize());
    const auto length = s.total - s.from;
    Rendered r { std::vector<float> ((size_t) (length + (passes - 1) * s.total)),
                 std::vector<float> ((size_t) (length + (passes - 1) * s.total)), s.layers.toneGain, s.layers.fitNote() };
    PlannedBlock b;
    while (b.pass < passes && performance.next (b, buffer) && b.pass < passes)
    {
        const auto at = b.pass == 0 ? b.position - s.from : length + (b.pass - 1) * s.total + b.position;
        std::copy_n (buffer.getReadPointer (0), b.numSamples, r.left.begin() + at);
        std::copy_n (buffer.getReadPointer (1), b.numSamples, r.right.begin() + at);
    }
    return r;
}

double peakOf (const std::vector<float>& x, double from = 0.0, double to = 1.0e9)
{
    const auto a = (size_t) (from * rate), z = std::min (x.size(), (size_t) (to * rate));
    return measure::peakOf (x.data() + a, z - a);
}

double hzOf (const std::vector<float>& x, double from, double to)
{
    return measure::zeroCrossingHz (x.data() + (size_t) (from * rate), (size_t) ((to - from) * rate), rate);
}

// Two seconds of one tone, a second's slide, and a second held: the beat changes sign on the way, so
// the ears swap.
ToneTimeline slide()
{
    const auto start = voice (ToneKind::binaural, 300, 10, 0.4), end = voice (ToneKind::binaural, 500, -8, 0.2);
    return timelineOf ({ segment (0.0, 2.0, { start }), segment (2.0, 3.0, { start }, { end }), segment (3.0, 4.0, { end }) });
}

// A stereo file at the session's rate, in floats so that its samples are read back as written.
void writeSine (const juce::File& file, double hz, float amplitude, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
    const auto frames = (sf_count_t) (seconds * rate);
    std::vector<float> interleaved ((size_t) frames * 2);
    for (sf_count_t i = 0; i < frames; ++i)
        interleaved[(size_t) i * 2] = interleaved[(size_t) i * 2 + 1]
            = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
    {
        // Placeholders as long as the tags they become (the comment block is not checksummed).
        sf_set_string (sf, SF_STR_TITLE, "xxxxxxxxxxxxxxxxxxxxxxx");
        sf_set_string (sf, SF_STR_ARTIST, "yyyyyyyyyyyyyyyyyyyyyyy");
    }
    ASSERT_EQ (sf_writef_float (sf, interleaved.data(), frames), frames);
    sf_close (sf);
}

// The placeholders' entries (libsndfile writes their keys in lower case) replaced in the file, byte
// for byte, by entries of the same length.
void retag (const juce::File& file, const std::string& was, const std::string& becomes)
{
    ASSERT_EQ (was.size(), becomes.size());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    std::string text ((const char*) bytes.getData(), bytes.getSize());
    const auto at = text.find (was);
    ASSERT_NE (at, std::string::npos) << was;
    text.replace (at, was.size(), becomes);
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}
} // namespace

TEST (Performance, PlaysTheTonesPerEarAtTheTimelinesFrequenciesAndLevelsTheSameWhenResumed)
{
    const auto score = scoreOf (slide());
    ASSERT_FALSE (playsInstrument (score));
    const auto whole = render (score);

    // Left C + B/2, right C - B/2, at the amplitude as a fraction of full scale; half way through the
    // slide, carrier 400 and beat 1.
    struct Window
    {
        double from, to, left, right, peak;
    };
    for (const auto& w : { Window { 0.1, 1.9, 305.0, 295.0, 0.4 }, Window { 3.1, 3.9, 496.0, 504.0, 0.2 } })
    {
        SCOPED_TRACE (w.from);
        EXPECT_NEAR (hzOf (whole.left, w.from, w.to), w.left, 0.01);
        EXPECT_NEAR (hzOf (whole.right, w.from, w.to), w.right, 0.01);
        EXPECT_NEAR (peakOf (whole.left, w.from, w.to), w.peak, 1e-3);
        EXPECT_NEAR (peakOf (whole.right, w.from, w.to), w.peak, 1e-3);
    }
    EXPECT_NEAR (hzOf (whole.left, 2.45, 2.55), 400.5, 0.5);
    EXPECT_NEAR (hzOf (whole.right, 2.45, 2.55), 399.5, 0.5);

    // The instrument is left out: what plays is the tone layer's samples, bit for bit.
    ToneLayer layer (score.tones, rate);
    std::vector<float> left (whole.left.size()), right (whole.right.size());
    layer.add (left.data(), right.data(), (int) left.size(), nullptr, nullptr);
    EXPECT_EQ (left, whole.left);
    EXPECT_EQ (right, whole.right);

    // Looped, the second pass plays the timeline again from its start.
    const auto looped = render (score, 2);
    EXPECT_TRUE (std::equal (whole.left.begin(), whole.left.end(), looped.left.begin() + (std::ptrdiff_t) whole.left.size()));
    EXPECT_TRUE (std::equal (whole.right.begin(), whole.right.end(), looped.right.begin() + (std::ptrdiff_t) whole.right.size()));

    // Resumed (--from) in the held tone and in the slide: after the resume's fade-in, the samples a
    // run from the start has there.
    for (const auto from : { 1.3, 2.6 })
    {
        SCOPED_TRACE (from);
        auto resumed = score;
        resumed.from = from;
        const auto tail = render (resumed);
        const auto start = (size_t) std::llround (from * rate), faded = (size_t) std::llround (resumeFadeSeconds * rate);
        ASSERT_EQ (tail.left.size(), whole.left.size() - start);
        for (auto i = faded; i < tail.left.size(); ++i)
        {
            ASSERT_EQ (tail.left[i], whole.left[start + i]) << "sample " << start + i;
            ASSERT_EQ (tail.right[i], whole.right[start + i]) << "sample " << start + i;
        }
    }
}

TEST (Performance, TheInstrumentJoinsTheTonesOnlyWhenTheCommandLineGivesItSomething)
{
    auto score = scoreOf (slide());
    score.settings.push_back ({ "noise.levelDb", "-40", {} }); // another layer's setting: no instrument
    EXPECT_FALSE (playsInstrument (score));
    score.settings.push_back ({ instrument::beat.id, "6", {} });
    EXPECT_TRUE (playsInstrument (score));
    score.settings.clear();
    score.preset = "Focus";
    EXPECT_TRUE (playsInstrument (score));
    EXPECT_TRUE (playsInstrument (Score {})); // a session without tone voices is the instrument's
}

struct HeadroomRow
{
    const char* name;
    std::vector<ToneVoice> voices;
    bool music = false, follows = false;
    double atLeast = 0.0; // the peak the session reaches all the same
    bool lowered = false; // tones and soundtrack lowered together
};

class Headroom : public testing::TestWithParam<HeadroomRow>
{};

TEST_P (Headroom, LetsAFullToneSetPlayUnderFullScale)
{
    const auto& row = GetParam();
    ScratchFolder folder;
    auto score = scoreOf (timelineOf ({ segment (0.0, 2.0, row.voices) }), 2.0);
    score.tones.mixFollowsTimeline = row.follows;
    if (row.music)
    {
        score.mix = folder / "track.wav";
        writeSine (score.mix, 1000.0, 0.99f, 3.0);
    }
    const auto r = render (score); // a refusal throws
    for (const auto* ear : { &r.left, &r.right })
    {
        EXPECT_LE (peakOf (*ear), 1.0);
        EXPECT_GE (peakOf (*ear), row.atLeast);
    }
    EXPECT_EQ (r.toneGain < 1.0, row.lowered) << r.toneGain;
    // The report says what was lowered, and by how much.
    if (juce::String (row.name) == "past_full_scale_fitted")
        EXPECT_EQ (r.note, "tone-sets past full scale lowered to fit, by up to 4.1 dB (at 0:00)"); // 1.6 to 1
    else if (row.lowered)
        EXPECT_EQ (r.note,
                   "tones and soundtrack lowered by " + juce::String (-20.0 * std::log10 (r.toneGain), 1)
                       + " dB to fit beside the other layers");
    else
        EXPECT_EQ (r.note, "");
}

// Tones at 1000 Hz without a beat start in phase with the soundtrack's 1000 Hz sine, so that their
// peaks meet.
INSTANTIATE_TEST_SUITE_P (
    Performance, Headroom,
    testing::Values (
        HeadroomRow { "one_tone_at_100", { voice (ToneKind::binaural, 200, 10, 1.0) }, false, false, 0.999 },
        HeadroomRow { "tones_adding_to_100",
                      { voice (ToneKind::binaural, 200, 10, 0.5), voice (ToneKind::binaural, 300, 7, 0.3),
                        voice (ToneKind::isochronic, 400, 4, 0.2) },
                      false,
                      false,
                      0.5 },
        HeadroomRow {
            "pink_and_a_tone", { voice (ToneKind::pink, 0, 0, 0.5), voice (ToneKind::binaural, 200, 10, 0.5) }, false, false, 0.5 },
        HeadroomRow { "past_full_scale_fitted",
                      { voice (ToneKind::binaural, 200, 0, 0.8), voice (ToneKind::binaural, 200, 0, 0.8) },
                      false,
                      false,
                      0.999 },
        HeadroomRow { "mix_at_100_followed", { voice (ToneKind::mix, 0, 0, 1.0) }, true, true, 0.989 },
        HeadroomRow {
            "mix_and_a_tone_followed", { voice (ToneKind::mix, 0, 0, 0.5), voice (ToneKind::binaural, 1000, 0, 0.5) }, true, true, 0.994 },
        HeadroomRow { "a_full_set_over_a_soundtrack_not_followed", { voice (ToneKind::binaural, 1000, 0, 1.0) }, true, false, 0.98, true }),
    rowName<HeadroomRow>);

TEST (Performance, TheSoundtrackPlaysAtTheTimelinesGainWhenTheTimelineFollowsIt)
{
    ScratchFolder folder;
    // Half the soundtrack for two seconds, then a tone-set without mix/: silent where the timeline
    // follows the mix, the soundtrack as it is where it does not.
    auto score = scoreOf (timelineOf ({ segment (0.0, 2.0, { voice (ToneKind::mix, 0, 0, 0.5) }), segment (2.0, 4.0, {}) }));
    score.mix = folder / "track.wav";
    writeSine (score.mix, 1000.0, 0.8f, 5.0);
    for (const auto follows : { true, false })
    {
        SCOPED_TRACE (follows);
        score.tones.mixFollowsTimeline = follows;
        const auto r = render (score);
        EXPECT_NEAR (peakOf (r.left, 0.1, 1.9), follows ? 0.4 : 0.8, 1e-3);
        EXPECT_NEAR (peakOf (r.right, 0.1, 1.9), follows ? 0.4 : 0.8, 1e-3);
        EXPECT_NEAR (peakOf (r.left, 2.1, 4.0), follows ? 0.0 : 0.8, 1e-3);
        EXPECT_NEAR (hzOf (r.left, 0.1, 1.9), 1000.0, 0.01);
    }
}

TEST (Performance, ASoundtrackTaggedForTheLooperPlaysItsBedAtItsReplayGain)
{
    ScratchFolder folder;
    const auto track = folder / "river.flac";
    writeSine (track, 220.0, 0.3f, 6.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    retag (track, "title=xxxxxxxxxxxxxxxxxxxxxxx", "SBAGEN_LOOPER=s1-2 f0.2 #1 c2");
    retag (track, "artist=yyyyyyyyyyyyyyyyyyyyyyy", "REPLAYGAIN_TRACK_GAIN=+1.50 dB");

    for (const auto group : { 0, 1 })
    {
        SCOPED_TRACE (group);
        auto score = scoreOf (timelineOf ({ segment (0.0, 8.0, {}) }), 8.0); // tone voices, all silent
        score.mix = track;
        score.mixGroup = group;
        const auto r = render (score);

        // The looper's bed of the same file and settings, at the track gain less 3 dB.
        juce::String problem;
        const auto settings = audio::parseLoopTag ("s1-2 f0.2 #1 c2", group, problem);
        ASSERT_TRUE (settings.has_value()) << problem;
        auto bed = audio::decodeForLooper (track, rate);
        audio::Looper looper (std::move (bed.left), std::move (bed.right), rate, *settings);
        std::vector<float> left (r.left.size()), right (r.right.size());
        looper.read (left.data(), right.data(), (int) left.size());
        const auto gain = (float) std::pow (10.0, (1.5 - 3.0) / 20.0);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (r.left[i], left[i] * gain) << "sample " << i;
            ASSERT_EQ (r.right[i], right[i] * gain) << "sample " << i;
        }
        // An endless bed: still playing where the six-second file would have looped.
        EXPECT_GT (peakOf (r.left, 7.0, 8.0), 0.1);
    }
}
