// WAV files beyond 4 GiB as the render command writes them: the header that readers need. The files
// are sparse: only their first bytes and their last samples are written, so the test takes neither
// 4 GiB of disk nor the time to fill it, while the writer sees every sample. The samples of files of
// integers; the output's file stream.
#include "audio/AudioFile.h"
#include "audio/AudioFileReader.h"

#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace audio;

namespace
{
constexpr juce::int64 fourGiB = (juce::int64) 1 << 32;
constexpr int bytesPerFrame = 8; // stereo, 32-bit float
constexpr juce::int64 rampFrames = 4096;
// libsndfile's RF64 header for floating point: ds64, an extensible fmt and a PEAK chunk, then data.
constexpr int rf64HeaderBytes = 136;

// Writes what falls into the file's first 4 KiB or its tail, and leaves a hole in between.
struct SparseFileStream final : juce::OutputStream
{
    SparseFileStream (const juce::File& file, juce::int64 tailStartIn) : out (file), tailStart (tailStartIn) {}

    bool write (const void* data, size_t bytes) override
    {
        const auto* from = static_cast<const char*> (data);
        const auto end = position + (juce::int64) bytes;
        const auto put = [&] (juce::int64 first, juce::int64 last) {
            return first >= last || (out.setPosition (first) && out.write (from + (first - position), (size_t) (last - first)));
        };
        const auto ok = put (position, juce::jmin (end, (juce::int64) 4096)) && put (juce::jmax (position, tailStart), end);
        position = end;
        return ok;
    }

    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }

    juce::int64 getPosition() override { return position; }
    void flush() override { out.flush(); }

    juce::FileOutputStream out;
    const juce::int64 tailStart;
    juce::int64 position = 0;
};

float rampAt (juce::int64 frame, int channel) { return (float) (frame % 1000) / 1000.0f * (channel == 0 ? 1.0f : -1.0f); }

// A 48 kHz stereo 32-bit float WAV of `frames` silent frames, but for a ramp in its last ones.
void writeWav (const juce::File& file, juce::int64 frames)
{
    constexpr int chunk = 1 << 16;
    const auto tailStart = frames * bytesPerFrame - rampFrames * bytesPerFrame;
    SparseFileStream sparse (file, tailStart);
    AudioFileWriter writer (sparse, { Container::wav, 32, 0 }, 48000, frames);

    juce::AudioBuffer<float> buffer (2, chunk);
    buffer.clear();
    for (juce::int64 position = 0; position < frames; position += chunk)
    {
        const auto n = (int) juce::jmin ((juce::int64) chunk, frames - position);
        for (int i = 0; i < n; ++i)
            if (position + i >= frames - 2 * rampFrames)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, rampAt (position + i, channel));
        ASSERT_TRUE (writer.write (buffer, n));
    }
    ASSERT_TRUE (writer.finish());
}

struct Header
{
    explicit Header (const juce::File& file)
    {
        juce::FileInputStream in (file);
        in.read (bytes, sizeof (bytes));
    }

    juce::String id (int at) const { return juce::String (bytes + at, 4); }
    juce::uint32 u32 (int at) const { return juce::ByteOrder::littleEndianInt (bytes + at); }
    juce::uint64 u64 (int at) const { return juce::ByteOrder::littleEndianInt64 (bytes + at); }
    juce::uint16 u16 (int at) const { return juce::ByteOrder::littleEndianShort (bytes + at); }

    char bytes[rf64HeaderBytes] = {};
};

int chunkAt (const Header& h, const char* id)
{
    for (int at = 12; at + 8 <= (int) sizeof (h.bytes); at += 8 + (int) ((h.u32 (at + 4) + 1) & ~1u))
        if (h.id (at) == id)
            return at;
    return -1;
}

void expectRf64 (const juce::File& file, juce::int64 frames)
{
    const Header h (file);
    const auto size = file.getSize();
    EXPECT_EQ (size, rf64HeaderBytes + frames * bytesPerFrame);

    EXPECT_EQ (h.id (0), "RF64");
    EXPECT_EQ (h.u32 (4), 0xffffffffu);
    EXPECT_EQ (h.id (8), "WAVE");
    EXPECT_EQ (h.id (12), "ds64");
    EXPECT_EQ (h.u32 (16), 28u);
    EXPECT_EQ (h.u64 (20), (juce::uint64) (size - 8)); // RIFF size
    EXPECT_EQ (h.u64 (28), (juce::uint64) (frames * bytesPerFrame)); // data size
    EXPECT_EQ (h.u64 (36), (juce::uint64) frames); // sample count
    EXPECT_EQ (h.u32 (44), 0u); // no table

    const auto fmt = chunkAt (h, "fmt ");
    ASSERT_GT (fmt, 0);
    EXPECT_TRUE (h.u16 (fmt + 8) == 0xfffeu || h.u16 (fmt + 8) == 3u) << "format tag " << h.u16 (fmt + 8);
    EXPECT_EQ (h.u16 (fmt + 10), 2u);
    EXPECT_EQ (h.u32 (fmt + 12), 48000u);
    EXPECT_EQ (h.u16 (fmt + 20), bytesPerFrame);
    EXPECT_EQ (h.u16 (fmt + 22), 32u);
    EXPECT_EQ (chunkAt (h, "data"), rf64HeaderBytes - 8);
    // -1 says "see ds64"; libsndfile says it of a size below 4 GiB as well.
    EXPECT_EQ (h.u32 (rf64HeaderBytes - 4), 0xffffffffu);
}

// A reader finds every frame, and the last ones where they were written. (soxi counts the frames of a
// real render beyond 4 GiB at once, but reads a sparse file through, for over a minute: that check is
// made by hand.)
void expectReadable (const juce::File& file, juce::int64 frames)
{
    AudioFileReader reader (file);
    ASSERT_TRUE (reader.openedOk());
    EXPECT_EQ (reader.frames(), frames);
    EXPECT_EQ (reader.channels(), 2);

    juce::AudioBuffer<float> last (2, 1000);
    ASSERT_TRUE (reader.seek (frames - 1000) && reader.read (last, 1000) == 1000);
    for (int i = 0; i < 1000; ++i)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (last.getSample (channel, i), rampAt (frames - 1000 + i, channel)) << "frame " << frames - 1000 + i;
}
} // namespace

TEST (LargeWav, BeyondFourGiBItIsRf64WithEverySize)
{
    juce::TemporaryFile temporary (".wav");
    const auto frames = fourGiB / bytesPerFrame + 5000;
    writeWav (temporary.getFile(), frames);
    expectRf64 (temporary.getFile(), frames);
    expectReadable (temporary.getFile(), frames);
}

// Samples that stay below 4 GiB, with a header on top of them, make a file longer than a RIFF size
// can say.
TEST (LargeWav, SamplesEndingJustShortOfFourGiBMakeRf64Too)
{
    juce::TemporaryFile temporary (".wav");
    const auto frames = fourGiB / bytesPerFrame - 1;
    writeWav (temporary.getFile(), frames);
    expectRf64 (temporary.getFile(), frames);
    expectReadable (temporary.getFile(), frames);
}

// The largest file whose size a RIFF header can say (its length less 8, in 32 bits) stays RIFF; one
// frame more is RF64 (above).
TEST (LargeWav, TheLargestFileARiffSizeHoldsStaysRiff)
{
    juce::TemporaryFile empty (".wav");
    writeWav (empty.getFile(), 0);
    const auto frames = (0xffffffffLL - (empty.getFile().getSize() - 8)) / bytesPerFrame;

    juce::TemporaryFile temporary (".wav");
    writeWav (temporary.getFile(), frames);
    const Header h (temporary.getFile());
    EXPECT_EQ (h.id (0), "RIFF");
    EXPECT_GT (temporary.getFile().getSize(), fourGiB - bytesPerFrame);
    EXPECT_EQ (h.u32 (4), (juce::uint32) (temporary.getFile().getSize() - 8));
    expectReadable (temporary.getFile(), frames);
}

TEST (LargeWav, SmallerFilesStayRiff)
{
    juce::TemporaryFile temporary (".wav");
    writeWav (temporary.getFile(), 48000);
    const Header h (temporary.getFile());
    EXPECT_EQ (h.id (0), "RIFF");
    EXPECT_EQ (h.u32 (4), (juce::uint32) (temporary.getFile().getSize() - 8));
    EXPECT_EQ (h.id (12), "fmt ");
    EXPECT_EQ (chunkAt (h, "data"), 80); // after fact and the padding where a PEAK chunk would be
    expectReadable (temporary.getFile(), 48000);
}

//==================================================================================================
// The samples the render has always written: full scale is 2^31 - 1, rounded to the nearest, then cut
// to the file's sample size, so that the smallest negative values fall to -1 and -1.0 reaches the
// lowest value. (Scaled to 2^15 - 1 or 2^23 - 1 and rounded instead, which a codec's own conversion
// does, they would differ from those of every earlier render.)
TEST (AudioFile, IntegerSamplesAreThoseOfEveryEarlierRender)
{
    const struct
    {
        float sample;
        int as16, as24;
    } rows[] = {
        { 0.0f, 0, 0 },
        { 0.5f, 16384, 4194304 },
        { -0.5f, -16384, -4194304 },
        { 0.25f, 8192, 2097152 },
        { -0.999f, -32736, -8380220 },
        { 1.0f, 32767, 8388607 },
        { -1.0f, -32768, -8388608 },
        { 1.5f, 32767, 8388607 },
        { -1.5f, -32768, -8388608 },
        { 1.0e-5f, 0, 83 },
        { -1.0e-5f, -1, -84 },
        { -8.344650268554687e-08f, -1, -1 },
    };
    juce::AudioBuffer<float> samples (2, (int) std::size (rows));
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            samples.setSample (channel, i, rows[i].sample);

    const ScratchFolder folder;
    for (const auto container : { Container::wav, Container::flac })
        for (const auto bits : { 16, 24 })
        {
            const auto file = folder.file.getChildFile (juce::String (bits) + (container == Container::wav ? ".wav" : ".flac"));
            SCOPED_TRACE (file.getFileName());
            {
                OutputFile out (file, { container, bits, 0 }, 48000, samples.getNumSamples());
                out.write (samples, samples.getNumSamples());
                out.finish();
                out.keep();
            }
            AudioFileReader reader (file);
            juce::AudioBuffer<float> back (2, samples.getNumSamples());
            ASSERT_EQ (reader.read (back, samples.getNumSamples()), samples.getNumSamples());
            const auto fullScale = bits == 16 ? 32768.0 : 8388608.0;
            for (int i = 0; i < samples.getNumSamples(); ++i)
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_EQ (back.getSample (channel, i) * fullScale, bits == 16 ? rows[i].as16 : rows[i].as24)
                        << "sample " << rows[i].sample;
        }
}

//==================================================================================================
// The render's own file stream: the bytes a memory stream holds after the same writes and seeks,
// whatever the sizes of the writes against its buffer.
TEST (DiskFileStream, WritesTheSameBytesAsAMemoryStream)
{
    struct Step
    {
        size_t bytes;
        juce::int64 seekBefore = -1; // -1: go on where the last write ended
    };
    const struct
    {
        const char* name;
        size_t buffer;
        std::vector<Step> steps;
    } cases[] = {
        { "small writes, many buffers", 16, { { 3 }, { 5 }, { 7 }, { 11 }, { 13 }, { 1 }, { 40 } } },
        { "writes larger than the buffer", 16, { { 100 }, { 4 }, { 17 }, { 16 }, { 15 } } },
        { "a header rewritten at the end", 64, { { 44 }, { 1000 }, { 8, 4 }, { 4, 40 } } },
        { "a rewrite inside what is still buffered", 1 << 20, { { 500 }, { 10, 100 }, { 20, 500 } } },
        { "nothing", 16, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TemporaryFile temporary;
        juce::MemoryOutputStream expected;
        {
            DiskFileStream stream (temporary.getFile(), c.buffer);
            ASSERT_TRUE (stream.openedOk());
            int counter = 0;
            for (const auto& step : c.steps)
            {
                if (step.seekBefore >= 0)
                {
                    ASSERT_TRUE (stream.setPosition (step.seekBefore));
                    ASSERT_TRUE (expected.setPosition (step.seekBefore));
                }
                std::vector<char> data (step.bytes);
                for (auto& b : data)
                    b = (char) (++counter * 7);
                ASSERT_TRUE (stream.write (data.data(), data.size()));
                expected.write (data.data(), data.size());
                EXPECT_EQ (stream.getPosition(), expected.getPosition());
            }
            stream.flush();
            EXPECT_TRUE (stream.ok());
        }
        juce::MemoryBlock written;
        temporary.getFile().loadFileAsData (written);
        EXPECT_EQ (written, expected.getMemoryBlock());
    }
}

// A disk that takes nothing more: the failure shows, at the latest when the file is made durable,
// and every write after it fails too. A file that cannot be opened says so.
TEST (DiskFileStream, ADiskThatRefusesTheBytesIsNoticed)
{
    for (const size_t bytes : { (size_t) 10, (size_t) 5000 })
    {
        SCOPED_TRACE (bytes);
        DiskFileStream full (juce::File ("/dev/full"), 1024);
        ASSERT_TRUE (full.openedOk());
        std::vector<char> data (bytes, 'x');
        full.write (data.data(), data.size());
        full.flush();
        EXPECT_FALSE (full.ok());
        EXPECT_FALSE (full.write (data.data(), data.size()));
    }

    const ScratchFolder folder;
    const auto missing = (folder / "no-such-folder").getChildFile ("out.wav");
    DiskFileStream nowhere (missing);
    EXPECT_FALSE (nowhere.openedOk());
    EXPECT_FALSE (nowhere.ok());
    EXPECT_FALSE (nowhere.write ("x", 1));
}

//==================================================================================================
// The lossy files, decoded by programs of their own (mpg123, opusdec): left a 440 Hz tone at -6 dB,
// right 660 Hz at -12 dB, each at its frequency and level within what the codec keeps.
namespace
{
double zeroCrossingHz (const float* x, int from, int to, double rate)
{
    double first = -1.0, last = -1.0;
    int periods = -1;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            last = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            first = first < 0.0 ? last : first;
            ++periods;
        }
    return periods > 0 ? periods * rate / (last - first) : 0.0;
}
} // namespace

TEST (AudioFile, Mp3AndOpusDecodeElsewhereToTheTones)
{
    const struct
    {
        const char* name;
        int rate, quality;
        juce::StringArray decode; // {in}, {out}
    } rows[] = {
        { "tones.mp3", 44100, 6, { "mpg123", "-q", "-w", "{out}", "{in}" } },
        { "tones.mp3", 48000, 0, { "mpg123", "-q", "-w", "{out}", "{in}" } },
        { "tones.opus", 48000, 6, { "opusdec", "--quiet", "{in}", "{out}" } },
        { "tones.opus", 16000, 2, { "opusdec", "--quiet", "--rate", "16000", "{in}", "{out}" } },
    };
    const ScratchFolder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (row.rate) + " Hz, quality " + juce::String (row.quality));
        const auto file = folder.file.getChildFile (row.name);
        const auto seconds = 3;
        juce::AudioBuffer<float> tones (2, seconds * row.rate);
        for (int i = 0; i < tones.getNumSamples(); ++i)
        {
            tones.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / row.rate)));
            tones.setSample (1, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * i / row.rate)));
        }
        {
            OutputFile out (file, chooseFormat (file, 0, row.quality, row.rate), row.rate, tones.getNumSamples());
            out.write (tones, tones.getNumSamples());
            out.finish();
            out.keep();
        }

        const auto decoded = folder.file.getChildFile ("decoded.wav");
        decoded.deleteFile();
        juce::StringArray command;
        for (const auto& word : row.decode)
            command.add (word.replace ("{in}", file.getFullPathName()).replace ("{out}", decoded.getFullPathName()));
        juce::ChildProcess decoder;
        ASSERT_TRUE (decoder.start (command)) << command.joinIntoString (" ") << " (scripts/setup.sh --tests installs it)";
        const auto said = decoder.readAllProcessOutput();
        ASSERT_EQ (decoder.getExitCode(), 0u) << said;

        AudioFileReader reader (decoded);
        ASSERT_TRUE (reader.openedOk());
        EXPECT_EQ (reader.rate(), row.rate);
        EXPECT_NEAR ((double) reader.frames(), (double) tones.getNumSamples(), 0.01 * row.rate);
        juce::AudioBuffer<float> back (2, (int) reader.frames());
        ASSERT_EQ (reader.read (back, back.getNumSamples()), back.getNumSamples());
        // the middle second, past the codec's start and end
        const auto from = row.rate, to = 2 * row.rate;
        const double expected[][2] = { { 440.0, 0.5 }, { 660.0, 0.25 } };
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (zeroCrossingHz (back.getReadPointer (channel), from, to, row.rate), expected[channel][0], 0.2)
                << "channel " << channel;
            const auto level = back.getRMSLevel (channel, from, to - from) / (expected[channel][1] / std::sqrt (2.0));
            EXPECT_NEAR (20.0 * std::log10 (level), 0.0, 0.5) << "channel " << channel;
        }
    }
}

// What each lossy format takes: the rates of its codec, --quality, and no --bits.
TEST (Format, Mp3AndOpusTakeTheirCodecsRates)
{
    const struct
    {
        const char* file;
        int bits, quality, rate;
        int code; // 0: taken
        const char* says;
    } rows[] = {
        { "a.mp3", 0, -1, 44100, 0, "MP3, VBR quality 6" },
        { "a.mp3", 0, 10, 8000, 0, "MP3, VBR quality 10" },
        { "a.mp3", 0, 3, 48000, 0, "MP3, VBR quality 3" },
        { "a.mp3", 0, -1, 96000, session::badTiming,
          "MP3 takes rates of 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz, not 96000" },
        { "a.mp3", 0, -1, 44101, session::badTiming, "not 44101" },
        { "a.mp3", 16, -1, 44100, session::usageError, "MP3 has no fixed sample size" },
        { "a.opus", 0, -1, 48000, 0, "Ogg Opus, quality 6" },
        { "a.opus", 0, 0, 8000, 0, "Ogg Opus, quality 0" },
        { "a.opus", 0, -1, 44100, session::badTiming, "Ogg Opus takes rates of 8000, 12000, 16000, 24000 or 48000 Hz, not 44100" },
        { "a.opus", 24, -1, 48000, session::usageError, "no fixed sample size" },
        { "a.ogg", 0, -1, 44100, 0, "Ogg Vorbis, quality 6" },
        { "a.wav", 0, 5, 44100, session::usageError, "--quality applies to .ogg, .opus or .mp3 output only" },
        { "a.aiff", 0, -1, 44100, session::usageError, "must end in .wav, .flac, .ogg, .opus or .mp3" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.file) + " at " + juce::String (row.rate));
        try
        {
            const auto format
                = chooseFormat (juce::File::getCurrentWorkingDirectory().getChildFile (row.file), row.bits, row.quality, row.rate);
            EXPECT_EQ (row.code, 0) << "taken";
            EXPECT_EQ (format.describe(), row.says);
        }
        catch (const session::Failure& failure)
        {
            EXPECT_EQ ((int) failure.code, row.code) << failure.message;
            EXPECT_TRUE (failure.message.contains (row.says)) << failure.message;
        }
    }
}
