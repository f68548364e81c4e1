// The music under the beats: every format and class of rate read back as the tone it holds, at its
// level, after resampling; the channels folded to two ears; the loop's seam; a start part way; and
// each file the door refuses. The files are written by libsndfile as the test runs.
#include "../support/ScratchFolder.h"
#include "../support/TableRows.h"
#include "audio/Music.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace audio;

namespace
{
constexpr double twoPi = 6.283185307179586;

using Folder = ScratchFolder;

// A file of `frames` frames whose channel c at frame i is sample (i, c).
void writeFile (const juce::File& file, int format, int rate, int channels, int frames, const std::function<float (int, int)>& sample)
{
    // libsndfile wants the fields it is not given to be zero, which the braces see to.
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // A failed ASSERT returns from this function alone, which is why it must return void; the
    // calling test carries on.
    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
    // For MP3, a variable bit rate and a level near 0, libsndfile's high-quality end, keep the
    // tones close to what was written. Both settings have to be made before the first frame goes
    // in.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
    {
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command (sf, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        double level = 0.1;
        sf_command (sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
    // Frames follow each other with their channels side by side: in a file of three channels,
    // frame 2 of channel 1 is at 2 * 3 + 1 = 7.
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = sample (i, c);
    // sf_writef_float counts frames, not single values, so the result is compared with frames
    // whatever the number of channels.
    ASSERT_EQ (sf_writef_float (sf, interleaved.data(), frames), frames);
    sf_close (sf);
}

// Left a tone at 440 Hz and half scale, right one at 660 Hz and a quarter.
constexpr double leftHz = 440.0, rightHz = 660.0, leftAmplitude = 0.5, rightAmplitude = 0.25;

void writeTones (const juce::File& file, int format, int rate, double seconds)
{
    // Pitch is set in Hz against the file's rate, so it must come out the same at another session
    // rate. As the two channels differ in pitch and level, a swap or a mix of them shows in either
    // measure.
    writeFile (file, format, rate, 2, (int) (seconds * rate), [rate] (int i, int c) {
        return (float) (c == 0 ? leftAmplitude * std::sin (twoPi * leftHz * i / rate)
                               : rightAmplitude * std::sin (twoPi * rightHz * i / rate));
    });
}

struct Ears
{
    std::vector<float> left, right;
};

// Continues from wherever the music stands and fills n samples per ear, the last block cut to fit:
// 4800 in blocks of 333 end with one of 138. A read that returns false marks the test failed but
// does not stop the reading.
Ears readMusic (Music& music, int n, int block = 4096)
{
    Ears ears { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int at = 0; at < n; at += block)
        EXPECT_TRUE (music.read (ears.left.data() + at, ears.right.data() + at, juce::jmin (block, n - at)));
    return ears;
}

// From rising zero crossings, interpolated.
double frequency (const std::vector<float>& x, size_t from, size_t to, int rate)
{
    double first = -1.0, last = -1.0;
    // Counting starts at -1 because n crossings enclose n - 1 periods; with no crossing or only
    // one the result is 0 instead of a division by zero.
    int periods = -1;
    for (auto i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // A straight line between the two samples places the crossing: from -0.1 to 0.3 it
            // lies 0.1 / 0.4 = 0.25 of a sample after i - 1.
            last = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = last;
            ++periods;
        }
    // Periods per sample times the rate: 440 periods spread over 48000 samples at 48000 Hz give
    // 440 Hz.
    return periods > 0 ? periods * rate / (last - first) : 0.0;
}

// The range runs from from up to but not including to, and must not be empty, since its length is
// the divisor.
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}

// For ratios of amplitude, not power: a half gives -6.02 dB. Levels are compared as a ratio to the
// expected one, so a perfect match is 0 dB.
double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

//==================================================================================================
struct FormatCase
{
    const char* name;
    const char* fileName;
    int format, fileRate, sessionRate;
    // How far the measured pitch, in Hz, and level, in dB, may be from those written.
    double hzTolerance, dbTolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo (const FormatCase& row, std::ostream* os) { *os << row.name; }

class MusicFormats : public testing::TestWithParam<FormatCase>
{};

// A second of the tones, half a second in (past any codec's start-up), at the session's rate.
TEST_P (MusicFormats, ReadBackAsTheToneAtItsLevel)
{
    const auto& c = GetParam();
    Folder folder;
    const auto file = folder / c.fileName;
    writeTones (file, c.format, c.fileRate, 2.0);

    Music music (file, c.sessionRate);
    EXPECT_EQ (music.fileRate(), c.fileRate);
    EXPECT_EQ (music.fileChannels(), 2);
    EXPECT_NEAR (music.seconds(), 2.0, 0.06); // lossy codecs pad or trim their frames
    music.startAt (0);
    const auto ears = readMusic (music, (int) (1.6 * c.sessionRate));
    const auto from = (size_t) (c.sessionRate / 2), to = (size_t) (c.sessionRate * 3 / 2);
    EXPECT_NEAR (frequency (ears.left, from, to, c.sessionRate), leftHz, c.hzTolerance);
    EXPECT_NEAR (frequency (ears.right, from, to, c.sessionRate), rightHz, c.hzTolerance);
    EXPECT_NEAR (decibels (rms (ears.left, from, to) / (leftAmplitude / std::sqrt (2.0))), 0.0, c.dbTolerance);
    EXPECT_NEAR (decibels (rms (ears.right, from, to) / (rightAmplitude / std::sqrt (2.0))), 0.0, c.dbTolerance);
    EXPECT_FALSE (music.failure().has_value());
}

// The exact limits serve the PCM, float and FLAC rows, where 0.02 dB is about 0.23 % of the level;
// the lossy ones serve Vorbis, Opus and MP3, where 0.5 dB is about 6 %.
constexpr double exactHz = 0.01, exactDb = 0.02, lossyHz = 0.2, lossyDb = 0.5;

// Rates go up in some rows and down in others, and the RF64 row alone keeps its rate; 8000 and
// 384000 Hz are the extremes. A new row has to take the tolerances that suit its codec.
INSTANTIATE_TEST_SUITE_P (
    Music, MusicFormats,
    testing::Values (
        FormatCase { "WAV 16 bit 44100 to 48000", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 48000, exactHz, exactDb },
        FormatCase { "WAV 24 bit 8000 to 48000", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 48000, exactHz, exactDb },
        FormatCase { "WAV float 384000 to 48000", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 384000, 48000, exactHz, exactDb },
        FormatCase { "WAV float 48000 to 384000", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 384000, exactHz, exactDb },
        FormatCase { "RF64 48000 as it is", "a.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 48000, 48000, exactHz, exactDb },
        FormatCase { "FLAC 96000 to 44100", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 96000, 44100, exactHz, exactDb },
        FormatCase { "FLAC 22050 to 192000", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 192000, exactHz, exactDb },
        FormatCase { "Ogg Vorbis 44100 to 48000", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 48000, lossyHz, lossyDb },
        FormatCase { "Opus 48000 to 44100", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 44100, lossyHz, lossyDb },
        FormatCase { "Opus 16000 to 48000", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 16000, 48000, lossyHz, lossyDb },
        FormatCase { "MP3 44100 to 48000", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 48000, lossyHz, lossyDb },
        FormatCase { "MP3 22050 to 96000", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 96000, lossyHz, lossyDb }),
    rowName<FormatCase>);

//==================================================================================================
// Constant channels, so that each ear's value shows the rule exactly, across the loop's seams too.
TEST (Music, ChannelsFoldToTwoEarsNeverLouderThanTheLoudest)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::vector<float> channels;
        float left, right;
    } rows[] = {
        { "mono to both ears", { 0.3f }, 0.3f, 0.3f },
        { "stereo as it is", { 0.3f, -0.2f }, 0.3f, -0.2f },
        { "three: the third to both", { 0.3f, -0.2f, 0.6f }, 0.45f, 0.2f },
        { "5.1: odd channels left, even right", { 0.6f, -0.6f, 0.3f, 0.9f, 0.0f, -0.3f }, 0.3f, 0.0f },
        { "beyond full scale, and no number", { 1.5f, nan }, 1.0f, 0.0f },
        { "below full scale", { -7.0f, -1.0f }, -1.0f, -1.0f },
    };
    Folder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder / "fold.wav";
        const auto count = (int) row.channels.size();
        writeFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, count, 4800, [&] (int, int c) { return row.channels[(size_t) c]; });
        Music music (file, 48000);
        EXPECT_EQ (music.fileChannels(), count);
        music.startAt (0);
        const auto ears = readMusic (music, 48000);
        for (size_t i = 0; i < ears.left.size(); ++i)
        {
            ASSERT_NEAR (ears.left[i], row.left, 1.0e-6f) << "sample " << i;
            ASSERT_NEAR (ears.right[i], row.right, 1.0e-6f) << "sample " << i;
        }
    }
}

//==================================================================================================
// A quarter second of 441 Hz ends part way through a period: cut and started again, it would jump.
// Looped, no step between samples is larger than the tone's own steepest.
TEST (Music, LoopsWithoutAJumpAtTheSeam)
{
    constexpr double amplitude = 0.8, hz = 441.0;
    struct Row
    {
        int fileRate, sessionRate;
        double seconds;
    };
    // A short file loops from memory; the last is too long to be held whole and loops from the file.
    for (const auto& [fileRate, sessionRate, seconds] :
         { Row { 48000, 48000, 0.2537 }, Row { 44100, 48000, 0.2537 }, Row { 96000, 22050, 0.2537 }, Row { 48000, 44100, 5.7037 } })
    {
        SCOPED_TRACE (juce::String (fileRate) + " to " + juce::String (sessionRate) + ", " + juce::String (seconds) + " s");
        Folder folder;
        const auto file = folder / "loop.wav";
        const auto frames = (int) (seconds * fileRate);
        const auto tone = [&] (int i) { return (float) (amplitude * std::sin (twoPi * hz * i / fileRate)); };
        writeFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, fileRate, 1, frames, [&] (int i, int) { return tone (i); });
        const auto steepest = amplitude * twoPi * hz / sessionRate;
        ASSERT_GT (std::abs (tone (0) - tone (frames - 1)), 3.0 * amplitude * twoPi * hz / fileRate) << "a seam that does not show";

        Music music (file, sessionRate);
        music.startAt (0);
        const auto ears = readMusic (music, (int) (std::max (1.2, 1.5 * seconds) * sessionRate));
        double largest = 0.0;
        size_t where = 0;
        // from 10 ms on: the resampler's first samples ring from the silence it assumes before the file
        for (auto i = (size_t) sessionRate / 100; i < ears.left.size(); ++i)
            if (std::abs (ears.left[i] - ears.left[i - 1]) > largest)
            {
                largest = std::abs (ears.left[i] - ears.left[i - 1]);
                where = i;
            }
        EXPECT_LE (largest, steepest * 1.02) << "at sample " << where;
        // and it goes on playing: the level of the last stretch, which holds several seams
        const auto tail = ears.left.size() / 2;
        EXPECT_NEAR (decibels (rms (ears.left, tail, ears.left.size()) / (amplitude / std::sqrt (2.0))), 0.0, 0.5);
    }
}

//==================================================================================================
// A start part way gives what reading from the start gives there, loops counted: exactly at the
// file's own rate, and within the resampler's rounding otherwise.
TEST (Music, StartsPartWayWhereReadingFromTheStartWouldBe)
{
    for (const auto fileRate : { 48000, 44100, 8000 })
    {
        SCOPED_TRACE (fileRate);
        Folder folder;
        const auto file = folder / "start.wav";
        writeTones (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, fileRate, 0.37);
        constexpr int sessionRate = 48000, length = 4 * sessionRate;
        Music whole (file, sessionRate);
        whole.startAt (0);
        const auto reference = readMusic (whole, length + sessionRate / 10, 1000);

        for (const juce::int64 start : { 0, 1, 4801, 30000, 100000, 3 * sessionRate + 17 })
        {
            SCOPED_TRACE (start);
            Music music (file, sessionRate);
            music.startAt (start);
            const auto ears = readMusic (music, sessionRate / 10, 333);
            float largest = 0.0f;
            for (size_t i = 0; i < ears.left.size(); ++i)
                largest = std::max ({ largest, std::abs (ears.left[i] - reference.left[(size_t) start + i]),
                                      std::abs (ears.right[i] - reference.right[(size_t) start + i]) });
            EXPECT_LE (largest, fileRate == sessionRate ? 0.0f : 1.0e-4f);
        }
    }
}

//==================================================================================================
// Full-scale squares at several frequencies and pairs of rates: the resampler rings to about 1.28
// from a square of musical frequency; squares of a few samples' period and full-scale noise ring
// further, and are held to the peak the headroom rule counts on.
TEST (Music, ResampledFullScaleStaysBelowTheMusicPeak)
{
    Folder folder;
    float loudest = 0.0f;
    {
        juce::Random random (3);
        const auto file = folder / "noise.wav";
        writeFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 44100, [&] (int, int) { return random.nextBool() ? 1.0f : -1.0f; });
        Music music (file, 48000);
        music.startAt (0);
        for (const auto x : readMusic (music, 48000).left)
            loudest = std::max (loudest, std::abs (x));
        EXPECT_LE (loudest, musicPeak);
        std::printf ("full-scale noise, resampled: %.4f\n", loudest);
        loudest = 0.0f;
    }
    for (const auto& [fileRate, sessionRate] :
         { std::pair { 44100, 48000 }, std::pair { 48000, 44100 }, std::pair { 8000, 48000 }, std::pair { 96000, 22050 } })
        for (const auto period : { 3, 7, 40, 401 })
        {
            const auto file = folder / "square.wav";
            writeFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, fileRate, 1, fileRate / 2,
                       [&] (int i, int) { return i % period < period / 2 ? 1.0f : -1.0f; });
            Music music (file, sessionRate);
            music.startAt (0);
            const auto ears = readMusic (music, sessionRate);
            float peak = 0.0f;
            for (const auto x : ears.left)
                peak = std::max (peak, std::abs (x));
            EXPECT_LE (peak, period >= 40 ? 1.3f : musicPeak) << fileRate << " to " << sessionRate << ", period " << period;
            loudest = std::max (loudest, peak);
        }
    std::printf ("full-scale squares, resampled: %.4f\n", loudest);
}

//==================================================================================================
// The top of the band passes the resampler as the middle does: a tone at 19 or 20 kHz at its level,
// within 0.05 dB, up and down across rates (a resampler of low quality cuts it by 10 to 22 dB).
TEST (Music, ResamplesTheTopOctaveAtItsLevel)
{
    const struct
    {
        int fileRate, sessionRate;
        double hz;
    } rows[] = { { 44100, 48000, 19000.0 }, { 44100, 48000, 20000.0 }, { 48000, 44100, 19000.0 }, { 44100, 96000, 20000.0 } };
    Folder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.hz) + " Hz, " + juce::String (row.fileRate) + " to " + juce::String (row.sessionRate));
        const auto file = folder / "high.wav";
        constexpr double amplitude = 0.5;
        writeFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, row.fileRate, 1, 2 * row.fileRate,
                   [&] (int i, int) { return (float) (amplitude * std::sin (twoPi * row.hz * i / row.fileRate)); });
        Music music (file, row.sessionRate);
        music.startAt (0);
        const auto ears = readMusic (music, (int) (1.6 * row.sessionRate));
        const auto from = (size_t) (row.sessionRate / 2), to = (size_t) (row.sessionRate * 3 / 2);
        EXPECT_NEAR (decibels (rms (ears.left, from, to) / (amplitude / std::sqrt (2.0))), 0.0, 0.05);
    }
}

//==================================================================================================
struct Refusal
{
    const char* name;
    // A function, because the rows are built before any test runs, when there is no Folder yet to
    // write into.
    std::function<juce::File (const Folder&)> make;
    // True if the constructor must throw; false if the file must open and the fault show up in a
    // later read.
    bool atOpen; // else found while reading
    const char* says;
};

void PrintTo (const Refusal& row, std::ostream* os) { *os << row.name; }

class MusicDoor : public testing::TestWithParam<Refusal>
{};

// Writes a sound four-second file, hands its bytes to damage, which may change or resize them, and
// puts the result back under the same name.
juce::File tonesCut (const Folder& folder, const char* name, int format, std::function<void (juce::MemoryBlock&)> damage)
{
    const auto file = folder / name;
    writeTones (file, format, 48000, 4.0);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    damage (bytes);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// The file's middle fifth, as a damaged copy might hold it.
void scrambleTheMiddle (juce::MemoryBlock& b)
{
    auto* bytes = static_cast<char*> (b.getData());
    for (auto i = b.getSize() * 2 / 5; i < b.getSize() * 3 / 5; ++i)
        bytes[i] = (char) (i * 131);
}

TEST_P (MusicDoor, RefusesWithOneLineNamingTheFile)
{
    const auto& row = GetParam();
    if (juce::String (row.name).contains ("unreadable") && geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Folder folder;
    const auto file = row.make (folder);
    {
        std::optional<session::Failure> failure;
        try
        {
            Music music (file, 48000);
            EXPECT_FALSE (row.atOpen) << "opened";
            music.startAt (0);
            std::vector<float> left (4800), right (4800);
            for (int block = 0; block < 200 && ! failure; ++block)
            {
                if (! music.read (left.data(), right.data(), 4800))
                    failure = music.failure();
            }
            ASSERT_TRUE (failure.has_value()) << "read to the end";
            EXPECT_FALSE (music.read (left.data(), right.data(), 4800));
            EXPECT_EQ (left, std::vector<float> (4800, 0.0f)) << "after the failure, silence";
        }
        catch (const session::Failure& f)
        {
            EXPECT_TRUE (row.atOpen) << "refused at open: " << f.message;
            failure = f;
        }
        ASSERT_TRUE (failure.has_value());
        EXPECT_EQ (failure->code, session::musicFileError);
        EXPECT_TRUE (failure->message.contains (file.getFullPathName())) << failure->message;
        EXPECT_TRUE (failure->message.contains (row.says)) << failure->message;
        EXPECT_FALSE (failure->message.containsAnyOf ("\r\n")) << failure->message;
        EXPECT_FALSE (failure->message.contains ("No Error")) << failure->message;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Music, MusicDoor,
    testing::Values (
        Refusal { "missing", [] (const Folder& f) { return f / "none.flac"; }, true, "not found" },
        Refusal { "a folder", [] (const Folder& f) { return f.file; }, true, "is a folder" },
        Refusal { "unreadable",
                  [] (const Folder& f) {
                      const auto file = f / "locked.wav";
                      writeTones (file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1.0);
                      file.setReadOnly (true);
                      chmod (file.getFullPathName().toRawUTF8(), 0);
                      return file;
                  },
                  true, "cannot be read" },
        Refusal { "text named .mp3",
                  [] (const Folder& f) {
                      const auto file = f / "song.mp3";
                      file.replaceWithText ("# not a song\nbut a text file, of some length, that a reader may take for frames\n");
                      return file;
                  },
                  true, "not audio" },
        Refusal { "no bytes at all",
                  [] (const Folder& f) {
                      const auto file = f / "nothing.wav";
                      file.create();
                      return file;
                  },
                  true, "not audio" },
        Refusal { "a WAV of no frames",
                  [] (const Folder& f) {
                      const auto file = f / "empty.wav";
                      writeFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0, [] (int, int) { return 0.0f; });
                      return file;
                  },
                  true, "holds no sound" },
        Refusal { "a rate below 8000 Hz",
                  [] (const Folder& f) {
                      const auto file = f / "low.wav";
                      writeFile (file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, 4000, [] (int, int) { return 0.0f; });
                      return file;
                  },
                  true, "at 4000 Hz" },
        Refusal { "a FLAC cut in half",
                  [] (const Folder& f) {
                      return tonesCut (f, "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, [] (auto& b) { b.setSize (b.getSize() / 2); });
                  },
                  true, "truncated" },
        Refusal { "a FLAC damaged part way",
                  [] (const Folder& f) { return tonesCut (f, "damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, scrambleTheMiddle); },
                  false, "damaged" },
        // Vorbis skips a damaged stretch and runs out early by its length: where it ran out is not
        // where the damage is, and libsndfile has no error to add.
        Refusal { "an Ogg damaged part way",
                  [] (const Folder& f) {
                      const auto file = f / "damaged.ogg";
                      writeTones (file, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 20.0);
                      juce::MemoryBlock bytes;
                      file.loadFileAsData (bytes);
                      auto* b = static_cast<char*> (bytes.getData());
                      for (auto i = bytes.getSize() * 3 / 10; i < bytes.getSize() * 3 / 10 + 3000; ++i)
                          b[i] = (char) (i * 131);
                      file.replaceWithData (bytes.getData(), bytes.getSize());
                      return file;
                  },
                  false, "a part up to there is missing or damaged" },
        // The header claims three times what is there: looping the third that is would pass for music.
        Refusal { "a WAV cut short",
                  [] (const Folder& f) {
                      return tonesCut (f, "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, [] (auto& b) { b.setSize (b.getSize() / 3); });
                  },
                  true, "cut short: its header claims" },
        // Refused by their kind at once: a FIFO with no writer would block in open.
        Refusal { "a FIFO",
                  [] (const Folder& f) {
                      const auto file = f / "fifo.wav";
                      mkfifo (file.getFullPathName().toRawUTF8(), 0600);
                      return file;
                  },
                  true, "is a FIFO (a named pipe), not a file" },
        Refusal { "a device", [] (const Folder&) { return juce::File ("/dev/zero"); }, true, "is a device, not a file" }),
    rowName<Refusal>);

//==================================================================================================
// The peak the headroom rule counts: the file's own, folded, times musicPeak where it is resampled,
// and what is read never goes beyond it; full scale where the file fails part way.
TEST (Music, PeakIsTheFilesOwnTimesTheResamplersRinging)
{
    Folder folder;
    const auto file = folder / "tones.wav";
    writeTones (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1.0);
    const auto own = (float) leftAmplitude; // a sample falls within 3e-4 of each crest
    for (const auto sessionRate : { 44100, 48000 })
    {
        Music music (file, sessionRate);
        const auto peak = music.peak();
        EXPECT_NEAR (peak, sessionRate == 44100 ? own : own * musicPeak, 1.0e-3f) << sessionRate;
        music.startAt (0);
        const auto ears = readMusic (music, 2 * sessionRate);
        for (const auto* ear : { &ears.left, &ears.right })
            for (const auto x : *ear)
                ASSERT_LE (std::abs (x), peak) << sessionRate;
    }
    EXPECT_EQ (Music (tonesCut (folder, "damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, scrambleTheMiddle), 48000).peak(), 1.0f);
}
} // namespace
