// The soundtrack's endless bed: the SBAGEN_LOOPER tag read entry by entry and group by group, and
// refused where it is wrong; the tags found in Ogg Vorbis, Opus and FLAC headers (built here byte by
// byte), ReplayGain's gain from them; and the bed itself, read from a file whose every sample says
// where in the file it is: pieces of the lengths asked, from the part asked, never the last one
// again, joined by equal-power fades; two streams, the second's ears swapped; the same samples
// however the stream is cut or wherever it starts; and no allocation on the audio thread.
#include "../support/RealtimeWatch.h"
#include "../support/Spectrum.h"
#include "../support/TableRows.h"
#include "core/Failure.h"
#include "audio/Looper.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace audio;

// ---- The tag ---------------------------------------------------------------------------------------

struct TagRow
{
    const char* name;
    const char* tag;
    int group;
    double shortest, longest, fade;
    int streams;
    bool swapSecond;
    double partFrom, partTo;
};

class LoopTag : public testing::TestWithParam<TagRow>
{};

TEST_P (LoopTag, GivesItsGroupsSettings)
{
    const auto& row = GetParam();
    juce::String problem;
    const auto settings = parseLoopTag (row.tag, row.group, problem);
    ASSERT_TRUE (settings.has_value()) << problem;
    EXPECT_DOUBLE_EQ (settings->shortest, row.shortest);
    EXPECT_DOUBLE_EQ (settings->longest, row.longest);
    EXPECT_DOUBLE_EQ (settings->fade, row.fade);
    EXPECT_EQ (settings->streams, row.streams);
    EXPECT_EQ (settings->swapSecond, row.swapSecond);
    EXPECT_DOUBLE_EQ (settings->partFrom, row.partFrom);
    EXPECT_DOUBLE_EQ (settings->partTo, row.partTo);
}

INSTANTIATE_TEST_SUITE_P (Looper, LoopTag,
                          testing::Values (TagRow { "nothing_set", "", 0, -1, -1, 1, 1, true, 0, -1 },
                                           TagRow { "group_0", "s4-12 f0.2 #0 c2 #1 c1", 0, 4, 12, 0.2, 2, true, 0, -1 },
                                           TagRow { "group_1", "s4-12 f0.2 #0 c2 #1 c1", 1, 4, 12, 0.2, 1, true, 0, -1 },
                                           TagRow { "a_group_not_named", "s4-12 f0.2 #0 c2 #1 c1", 5, 4, 12, 0.2, 1, true, 0, -1 },
                                           TagRow { "fixed_length_no_spaces", "s5f2.5", 0, 5, 5, 2.5, 1, true, 0, -1 },
                                           TagRow { "part_and_ears", "d10-20.5 w0 c2", 0, -1, -1, 1, 2, false, 10, 20.5 }),
                          rowName<TagRow>);

struct BadTagRow
{
    const char* name;
    const char* tag;
};

class BadLoopTag : public testing::TestWithParam<BadTagRow>
{};

TEST_P (BadLoopTag, IsRefusedWithAReason)
{
    juce::String problem;
    EXPECT_FALSE (parseLoopTag (GetParam().tag, 0, problem).has_value());
    EXPECT_FALSE (problem.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Looper, BadLoopTag,
                          testing::Values (BadTagRow { "unknown_entry", "s4 x3" }, BadTagRow { "no_number", "s" },
                                           BadTagRow { "longer_first", "s5-3" }, BadTagRow { "three_streams", "c3" },
                                           BadTagRow { "ears_2", "w2" }, BadTagRow { "part_without_end", "d5" },
                                           BadTagRow { "fade_range", "f1-2" }, BadTagRow { "negative", "s-3" },
                                           BadTagRow { "not_a_number", "snan" }, BadTagRow { "zero_length", "s0" },
                                           BadTagRow { "huge", "s1e400" }, BadTagRow { "two_points", "f1.2.3" }),
                          rowName<BadTagRow>);

TEST (Looper, SplitsAGroupOffTheFilesName)
{
    EXPECT_EQ (splitLoopGroup ("river.ogg#1"), std::make_pair (juce::String ("river.ogg"), 1));
    EXPECT_EQ (splitLoopGroup ("dir/rain#12"), std::make_pair (juce::String ("dir/rain"), 12));
    EXPECT_EQ (splitLoopGroup ("river.ogg"), std::make_pair (juce::String ("river.ogg"), 0));
    EXPECT_EQ (splitLoopGroup ("a#b.ogg"), std::make_pair (juce::String ("a#b.ogg"), 0));
    EXPECT_EQ (splitLoopGroup ("#3"), std::make_pair (juce::String ("#3"), 0));
}

// ---- Tags in the file's header -------------------------------------------------------------------

namespace
{
using Bytes = std::string;

Bytes le32 (std::uint32_t v) { return Bytes { (char) (v & 0xff), (char) (v >> 8 & 0xff), (char) (v >> 16 & 0xff), (char) (v >> 24) }; }

Bytes comments (const std::vector<std::string>& entries)
{
    Bytes b = le32 (6) + "vendor" + le32 ((std::uint32_t) entries.size());
    for (const auto& e : entries)
        b += le32 ((std::uint32_t) e.size()) + e;
    return b;
}

// An Ogg page holding these packets' segments (the checksum is not read, and left 0).
Bytes page (const std::vector<Bytes>& packets, std::uint32_t serial, bool lastContinues = false)
{
    Bytes lacing, body;
    for (size_t p = 0; p < packets.size(); ++p)
    {
        auto n = packets[p].size();
        for (; n >= 255; n -= 255)
            lacing += (char) 255;
        if (! (lastContinues && p + 1 == packets.size()))
            lacing += (char) n;
        body += packets[p];
    }
    return Bytes ("OggS") + Bytes (1, '\0') + Bytes (1, '\0') + Bytes (8, '\0') + le32 (serial) + le32 (0) + le32 (0) + (char) lacing.size()
        + lacing + body;
}

SoundtrackTags tagsOf (const Bytes& b) { return readSoundtrackTags (b.data(), b.size()); }

const std::vector<std::string> tagged { "TITLE=River", "sbagen_looper=s4-12 f0.2", "REPLAYGAIN_TRACK_GAIN=+4.30 dB",
                                        "REPLAYGAIN_TRACK_PEAK=0.46" };
} // namespace

TEST (Looper, ReadsTheTagsOfOggVorbisOpusAndFlac)
{
    const auto vorbis = page ({ Bytes ("\x01vorbis") + Bytes (23, 'x') }, 7) + page ({ Bytes ("\x03vorbis") + comments (tagged) }, 7);
    const auto opus = page ({ Bytes ("OpusHead") + Bytes (11, 'x') }, 9) + page ({ Bytes ("OpusTags") + comments (tagged) }, 9);
    const auto block = comments (tagged);
    const auto flac = Bytes ("fLaC") + Bytes (1, '\0') + Bytes ("\0\0\x22", 3) + Bytes (34, 'x') + (char) 0x84 + (char) (block.size() >> 16)
        + (char) (block.size() >> 8 & 0xff) + (char) (block.size() & 0xff) + block;
    for (const auto* bytes : { &vorbis, &opus, &flac })
    {
        const auto tags = tagsOf (*bytes);
        ASSERT_TRUE (tags.looper.has_value());
        EXPECT_EQ (*tags.looper, "s4-12 f0.2");
        ASSERT_TRUE (tags.trackGainDb.has_value());
        EXPECT_DOUBLE_EQ (*tags.trackGainDb, 4.30);
        EXPECT_NEAR (replayGain (tags), std::pow (10.0, (4.30 - 3.0) / 20.0), 1e-12);
    }
}

TEST (Looper, ReadsACommentHeaderAcrossPagesAndOnlyTheFirstStreams)
{
    // A comment header of more than a page (a cover picture before the tags), split after 255 bytes
    // of lacing, with another stream's page between.
    std::vector<std::string> entries { "METADATA_BLOCK_PICTURE=" + std::string (1000, 'p') };
    entries.insert (entries.end(), tagged.begin(), tagged.end());
    const auto packet = Bytes ("\x03vorbis") + comments (entries);
    const auto ogg = page ({ Bytes ("\x01vorbis") + Bytes (23, 'x') }, 7) + page ({ packet.substr (0, 510) }, 7, true)
        + page ({ Bytes ("\x03vorbis") + comments ({ "SBAGEN_LOOPER=c2" }) }, 8) + page ({ packet.substr (510) }, 7);
    const auto tags = tagsOf (ogg);
    ASSERT_TRUE (tags.looper.has_value());
    EXPECT_EQ (*tags.looper, "s4-12 f0.2");
}

TEST (Looper, FindsNoTagsInDamagedOrOtherFiles)
{
    const auto vorbis = page ({ Bytes ("\x01vorbis") + Bytes (23, 'x') }, 7) + page ({ Bytes ("\x03vorbis") + comments (tagged) }, 7);
    for (size_t cut = 0; cut < vorbis.size(); cut += 7)
        EXPECT_FALSE (tagsOf (vorbis.substr (0, cut)).trackGainDb.has_value()) << "cut at " << cut; // the gain is the last tag
    auto lying = page ({ Bytes ("\x01vorbis") + Bytes (23, 'x') }, 7)
        + page ({ Bytes ("\x03vorbis") + le32 (6) + "vendor" + le32 (1) + le32 (0xfffffff0) + "SBAGEN" }, 7);
    EXPECT_FALSE (tagsOf (lying).looper.has_value());
    EXPECT_FALSE (tagsOf ("RIFF....WAVEfmt ").looper.has_value());
    const auto noisy = page ({ Bytes ("\x01vorbis") + Bytes (23, 'x') }, 7)
        + page ({ Bytes ("\x03vorbis") + comments ({ "REPLAYGAIN_TRACK_GAIN=loud" }) }, 7);
    EXPECT_FALSE (tagsOf (noisy).trackGainDb.has_value());
    EXPECT_DOUBLE_EQ (replayGain (tagsOf (noisy)), 1.0);
}

// ---- The bed -------------------------------------------------------------------------------------

namespace
{
constexpr double rate = 1000.0; // a low rate keeps minutes of the bed quick
constexpr int fileFrames = 20000;

// Each sample of the left ear says where in the file it is; the right ear is silent.
std::vector<float> positions()
{
    std::vector<float> v (fileFrames);
    for (int i = 0; i < fileFrames; ++i)
        v[(size_t) i] = (float) (i + 1) / fileFrames;
    return v;
}

LoopSettings settingsOf (const char* tag)
{
    juce::String problem;
    return *parseLoopTag (tag, 0, problem);
}

struct Bed
{
    std::vector<float> left, right;
};

Bed readBed (Looper& looper, int samples, std::int64_t start = 0, int block = 1000)
{
    Bed b { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    looper.startAt (start);
    for (int done = 0; done < samples; done += block)
        looper.read (b.left.data() + done, b.right.data() + done, std::min (block, samples - done));
    return b;
}

// The runs of samples that follow each other in the file (outside the fades): where each begins in
// the bed and in the file, and how long it is.
struct Run
{
    int at, from, length;
};

std::vector<Run> runsOf (const std::vector<float>& bed)
{
    std::vector<Run> runs;
    auto positionOf = [] (float x) { return (int) std::lround (x * fileFrames) - 1; };
    for (int i = 0; i < (int) bed.size();)
    {
        int j = i + 1;
        while (j < (int) bed.size() && positionOf (bed[(size_t) j]) == positionOf (bed[(size_t) j - 1]) + 1)
            ++j;
        if (j - i > 2)
            runs.push_back ({ i, positionOf (bed[(size_t) i]), j - i });
        i = j;
    }
    return runs;
}
} // namespace

TEST (Looper, PlaysPiecesOfTheLengthsAskedFromThePartAskedNeverTheSameTwice)
{
    // Pieces of 1 to 2 s from 5 to 15 s of the file, fading 0.1 s: between fades, runs of the file
    // of the piece's length less its fades.
    Looper looper (positions(), std::vector<float> (fileFrames), rate, settingsOf ("s1-2 f0.1 d5-15"));
    const auto bed = readBed (looper, 300000);
    const auto runs = runsOf (bed.left);
    ASSERT_GT (runs.size(), 150u);
    std::vector<int> lengths;
    for (size_t k = 1; k + 1 < runs.size(); ++k)
    {
        const auto& r = runs[k];
        EXPECT_GE (r.length, 1000 - 2 * 100) << "piece " << k;
        EXPECT_LE (r.length, 2000 - 2 * 100) << "piece " << k;
        EXPECT_GE (r.from, 5000 + 100 - 1) << "piece " << k;
        EXPECT_LE (r.from + r.length, 15000 - 100 + 1) << "piece " << k;
        // Each fade is 100 samples between one run and the next.
        EXPECT_EQ (runs[k + 1].at - (r.at + r.length), 100) << "piece " << k;
        EXPECT_GE (std::abs (r.from - runs[k - 1].from), 500 - 100) << "piece " << k; // not the last one again
        lengths.push_back (r.length);
    }
    // The lengths spread over the range.
    EXPECT_LT (*std::min_element (lengths.begin(), lengths.end()), 900);
    EXPECT_GT (*std::max_element (lengths.begin(), lengths.end()), 1700);
    for (auto x : bed.right)
        ASSERT_EQ (x, 0.0f);
}

TEST (Looper, FadesAtEqualPower)
{
    // A file of one value: its fades are cos + sin of it, √2 at their middle.
    Looper looper (std::vector<float> (fileFrames, 0.5f), std::vector<float> (fileFrames, 0.5f), rate, settingsOf ("s2 f0.5"));
    const auto bed = readBed (looper, 20000);
    const auto top = *std::max_element (bed.left.begin(), bed.left.end());
    EXPECT_NEAR (top, 0.5 * std::sqrt (2.0), 1e-4);
    // The first fade starts where the first piece's last half second does.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ (bed.left[(size_t) i], 0.5f) << "sample " << i;
    const auto x = (250.5) / 500.0 * 1.5707963267948966;
    EXPECT_NEAR (bed.left[1750], 0.5 * (std::cos (x) + std::sin (x)), 1e-6);
}

TEST (Looper, WithoutLengthsLoopsTheWholeFileCrossFaded)
{
    Looper looper (positions(), positions(), rate, settingsOf ("f1"));
    const auto bed = readBed (looper, 60000);
    // From the start the file itself, then from each loop's end its start again after the fade.
    for (int i = 0; i < fileFrames - 1000; ++i)
        ASSERT_EQ (bed.left[(size_t) i], (float) (i + 1) / fileFrames);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (bed.left[(size_t) (fileFrames + i)], (float) (1000 + i + 1) / fileFrames);
}

TEST (Looper, PlaysTwoStreamsTheSecondsEarsSwapped)
{
    for (const bool swapped : { true, false })
    {
        Looper looper (positions(), std::vector<float> (fileFrames), rate, settingsOf (swapped ? "s2-3 f0.2 c2 w1" : "s2-3 f0.2 c2 w0"));
        const auto bed = readBed (looper, 30000);
        const auto rightPeak = std::abs (
            *std::max_element (bed.right.begin(), bed.right.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        // Each stream at √½: outside its fades a stream's ear is its file's sample times that.
        if (swapped)
        {
            EXPECT_GT (rightPeak, 0.5f);
        }
        else
        {
            EXPECT_EQ (rightPeak, 0.0f);
        }
        const auto halfPower = (float) std::sqrt (0.5);
        const auto onGrid = std::count_if (bed.left.begin(), bed.left.end(), [&] (float x) {
            const auto p = x / halfPower * fileFrames;
            return std::abs (p - std::round (p)) < 1e-3f;
        });
        if (swapped) // the left ear holds the first stream alone
        {
            EXPECT_GT (onGrid, 25000);
        }
    }
}

TEST (Looper, GivesTheSameSamplesHoweverCutAndWhereverStarted)
{
    Looper looper (positions(), positions(), rate, settingsOf ("s1-3 f0.3 c2"));
    const auto whole = readBed (looper, 100000, 0, 100000);
    for (const int block : { 1, 64, 999 })
    {
        const auto cut = readBed (looper, 100000, 0, block);
        EXPECT_EQ (std::memcmp (cut.left.data(), whole.left.data(), whole.left.size() * sizeof (float)), 0) << "blocks of " << block;
        EXPECT_EQ (std::memcmp (cut.right.data(), whole.right.data(), whole.right.size() * sizeof (float)), 0) << "blocks of " << block;
    }
    for (const int at : { 1, 2999, 50000, 77777 })
    {
        const auto tail = readBed (looper, 100000 - at, at, 512);
        EXPECT_EQ (std::memcmp (tail.left.data(), whole.left.data() + at, tail.left.size() * sizeof (float)), 0) << "from " << at;
        EXPECT_EQ (std::memcmp (tail.right.data(), whole.right.data() + at, tail.right.size() * sizeof (float)), 0) << "from " << at;
    }
}

TEST (Looper, NeverAllocatesLocksOrTouchesFilesWhileReading)
{
    Looper looper (positions(), positions(), rate, settingsOf ("s0.5-1 f0.1 c2"));
    std::vector<float> left (512), right (512);
    realtime::takeCounts();
    realtime::enterAudioThread();
    for (int i = 0; i < 200; ++i)
        looper.read (left.data(), right.data(), 512);
    realtime::leaveAudioThread();
    const auto counts = realtime::takeCounts();
    EXPECT_EQ (counts.allocations + counts.frees + counts.blockingCalls + counts.fileCalls, 0);
}

TEST (Looper, IsSilentWithNothingToLoop)
{
    Looper looper ({}, {}, rate, settingsOf ("s1 f0.1"));
    std::vector<float> left (100, 1.0f), right (100, 1.0f);
    looper.read (left.data(), right.data(), 100);
    for (size_t i = 0; i < 100; ++i)
    {
        ASSERT_EQ (left[i], 0.0f);
        ASSERT_EQ (right[i], 0.0f);
    }
}

// ---- The soundtrack decoded for it --------------------------------------------------------------

TEST (Looper, DecodesASoundtrackOnceThroughAtTheSessionsRate)
{
    juce::TemporaryFile wav (".wav");
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        auto* sf = sf_open (wav.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr);
        std::vector<float> frames (2 * 96000);
        for (size_t i = 0; i < 96000; ++i)
        {
            frames[2 * i] = 0.5f * reference::tone (300.0, 48000.0, (long) i);
            frames[2 * i + 1] = 0.5f * reference::tone (500.0, 48000.0, (long) i);
        }
        sf_writef_float (sf, frames.data(), 96000);
        sf_close (sf);
    }
    const auto d = decodeForLooper (wav.getFile(), 44100);
    EXPECT_EQ (d.left.size(), (size_t) std::floor ((2.0 - 0.05) * 44100)); // less the seam's fade
    EXPECT_NEAR (measure::zeroCrossingHz (d.left.data(), d.left.size(), 44100), 300.0, 0.01);
    EXPECT_NEAR (measure::zeroCrossingHz (d.right.data(), d.right.size(), 44100), 500.0, 0.01);
    EXPECT_NEAR (measure::peakOf (d.left.data(), d.left.size()), 0.5, 0.002);

    try
    {
        decodeForLooper (juce::File ("/nonexistent/river.ogg"), 44100);
        FAIL() << "a missing soundtrack decoded";
    }
    catch (const session::Failure& f)
    {
        EXPECT_EQ (f.code, session::musicFileError);
    }
}
