#include "audio/AudioFile.h"

#include <sndfile.h>

#include <limits>
#include <utility>

namespace audio
{
using session::badTiming;
using session::fail;
using session::outputNotWritable;
using session::renderFailed;

namespace
{
// As the framework's writers convert, which the render has always used: full scale is 2^31 - 1,
// rounded to the nearest, and libsndfile keeps the top bits the file's sample size holds.
int fullScale (float sample)
{
    const double s = sample;
    return s <= -1.0 ? std::numeric_limits<int>::min()
        : s >= 1.0   ? std::numeric_limits<int>::max()
                     : juce::roundToInt (std::numeric_limits<int>::max() * s);
}

int sampleSize (const OutputFormat& f) { return f.floatingPoint() ? SF_FORMAT_FLOAT : f.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16; }
} // namespace

// What libsndfile writes through: the stream, whose refusals are remembered, since not every codec
// looks at what a write returns.
struct AudioFileWriter::Target
{
    explicit Target (juce::OutputStream& s) : stream (s) {}

    juce::OutputStream& stream;
    juce::int64 end = 0; // the furthest byte written: the file's length
    bool failed = false;

    static Target& of (void* user) { return *static_cast<Target*> (user); }
    static sf_count_t length (void* user) { return of (user).end; }
    static sf_count_t tell (void* user) { return of (user).stream.getPosition(); }
    static sf_count_t read (void*, sf_count_t, void*) { return 0; }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& t = of (user);
        const auto from = whence == SEEK_CUR ? t.stream.getPosition() : whence == SEEK_END ? t.end : 0;
        if (! t.stream.setPosition (from + offset))
            t.failed = true;
        return t.stream.getPosition();
    }

    static sf_count_t write (const void* data, sf_count_t bytes, void* user)
    {
        auto& t = of (user);
        if (! t.stream.write (data, (size_t) bytes))
        {
            t.failed = true;
            return 0;
        }
        t.end = juce::jmax (t.end, t.stream.getPosition());
        return bytes;
    }

    // libsndfile's `format` opened on the stream, its header written.
    SNDFILE* open (int format, int rate, const OutputFormat& settings)
    {
        SF_VIRTUAL_IO io { length, seek, read, write, tell };
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = 2;
        info.format = format;
        auto* opened = sf_open_virtual (&io, SFM_WRITE, &info, this);
        if (opened == nullptr)
            return nullptr;
        // Its time stamp would make no two renders alike.
        sf_command (opened, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        // LAME's variable bit rate, which --quality then picks as its own quality scale does.
        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        {
            int mode = SF_BITRATE_MODE_VARIABLE;
            sf_command (opened, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        }
        if (formatRow (settings.container).quality)
        {
            // 0 is libsndfile's best quality, which --quality calls 10.
            auto level = 1.0 - settings.quality / 10.0;
            sf_command (opened, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
        }
        // libsndfile starts a FLAC stream with its first samples; a render of none is a FLAC file too.
        if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
            sf_command (opened, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        return opened;
    }

    // What libsndfile's header for `format` adds to the samples, written into memory.
    static juce::int64 headerBytes (int format, int rate, const OutputFormat& settings)
    {
        juce::MemoryOutputStream memory;
        Target rehearsal (memory);
        if (auto* opened = rehearsal.open (format, rate, settings))
            sf_close (opened);
        return rehearsal.end;
    }
};

AudioFileWriter::AudioFileWriter (juce::OutputStream& stream, const OutputFormat& format, int rate, juce::int64 framesIn,
                                  Destination destination)
    : target (std::make_unique<Target> (stream)), frames (framesIn)
{
    const auto& row = formatRow (format.container);
    integers = ! format.floatingPoint();

    auto sfFormat = row.libsndfileFormat | (row.fixedSampleSize() ? sampleSize (format) : 0);
    // A RIFF size counts the bytes after its own 8, in 32 bits; a larger file is RF64.
    if (row.beyondFourGiB != 0 && destination == Destination::file
        && Target::headerBytes (sfFormat, rate, format) + frames * 2 * (format.bits / 8) - 8 > 0xffffffffLL)
        sfFormat = (sfFormat & ~SF_FORMAT_TYPEMASK) | row.beyondFourGiB;

    file = target->open (sfFormat, rate, format);
    if (file == nullptr)
        fail (badTiming, juce::String (row.name) + " cannot be written as " + format.describe() + " at " + juce::String (rate) + " Hz");
}

AudioFileWriter::~AudioFileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

bool AudioFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (file == nullptr)
        return false;
    if (written + numSamples > frames)
        fail (renderFailed, "internal error: more samples than the file was begun for");
    written += numSamples;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    sf_count_t done = 0;
    if (integers)
    {
        ints.resize ((size_t) numSamples * 2);
        for (size_t i = 0; i < (size_t) numSamples; ++i)
        {
            ints[2 * i] = fullScale (left[i]);
            ints[2 * i + 1] = fullScale (right[i]);
        }
        done = sf_writef_int (file, ints.data(), numSamples);
    }
    else
    {
        floats.resize ((size_t) numSamples * 2);
        for (size_t i = 0; i < (size_t) numSamples; ++i)
        {
            floats[2 * i] = left[i];
            floats[2 * i + 1] = right[i];
        }
        done = sf_writef_float (file, floats.data(), numSamples);
    }
    return done == numSamples && ! target->failed;
}

bool AudioFileWriter::finish()
{
    if (file == nullptr)
        return false;
    const auto closed = sf_close (std::exchange (file, nullptr)) == 0;
    target->stream.flush();
    return closed && ! target->failed;
}

//==================================================================================================
OutputFile::OutputFile (const juce::File& outputIn, const OutputFormat& format, int rate, juce::int64 frames)
    : output (outputIn), replacement (outputIn)
{
    if (! replacement.openedOk())
        fail (outputNotWritable, "cannot write into " + output.getParentDirectory().getFullPathName() + " (" + replacement.error() + ")");
    stream = std::make_unique<DiskFileStream> (replacement.temporary());
    if (! stream->openedOk())
        fail (outputNotWritable, "cannot write " + replacement.temporary().getFullPathName());
    writer = std::make_unique<AudioFileWriter> (*stream, format, rate, frames);
}

void OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! writer->write (buffer, numSamples))
        fail (outputNotWritable, "cannot write " + output.getFullPathName() + " (disk full?)");
}

void OutputFile::finish()
{
    const auto written = writer->finish(); // with the sync: the whole file is on the disk
    writer.reset();
    const auto synced = stream->ok();
    stream.reset();
    if (! written || ! synced)
        fail (outputNotWritable, "cannot write " + output.getFullPathName() + " (disk full?)");
}

void OutputFile::keep()
{
    if (! replacement.commit())
        fail (outputNotWritable, "cannot write " + output.getFullPathName() + " (" + replacement.error() + ")");
}
} // namespace audio
