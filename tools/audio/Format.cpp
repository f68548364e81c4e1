/*
 * Turns an output name or stream type, with the requested sample size, quality and rate, into a
 * checked OutputFormat. One constant table drives both the checks and the wording of their
 * messages. The two choose functions find a row and reject a quality it does not take, then settle
 * checks size and rate and fills in defaults. The code relies on fail not returning, since what
 * follows a failed lookup would use a row that does not exist.
 */
#include "audio/Format.h"

#include <sndfile.h>

#include <algorithm>

namespace audio
{
using session::badTiming;
using session::fail;
using session::renderFailed;
using session::usageError;

namespace
{
// In the order messages list them.
constexpr FormatRow rows[] = {
    { Container::wav, "WAV", ".wav", "wav", SF_FORMAT_WAV, SF_FORMAT_RF64, { 16, 24, 32 }, false, 0, {}, "{size}" },
    { Container::flac, "FLAC", ".flac", "flac", SF_FORMAT_FLAC, 0, { 16, 24 }, false, 0, {}, "{size} FLAC" },
    { Container::ogg,
      "Ogg Vorbis",
      ".ogg",
      nullptr,
      SF_FORMAT_OGG | SF_FORMAT_VORBIS,
      0,
      {},
      true,
      192000,
      {},
      "Ogg Vorbis, quality {quality}" },
    // Opus codes at these rates only; libsndfile does not resample.
    { Container::opus,
      "Ogg Opus",
      ".opus",
      nullptr,
      SF_FORMAT_OGG | SF_FORMAT_OPUS,
      0,
      {},
      true,
      48000,
      { 8000, 12000, 16000, 24000, 48000 },
      "Ogg Opus, quality {quality}" },
    // LAME's variable bit rate, at the rates MPEG-1 and 2 (and 2.5) define.
    { Container::mp3,
      "MP3",
      ".mp3",
      nullptr,
      SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
      0,
      {},
      true,
      48000,
      { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 },
      "MP3, VBR quality {quality}" },
    { Container::raw, "raw", nullptr, "raw", SF_FORMAT_RAW | SF_ENDIAN_LITTLE, 0, { 16, 32 }, false, 0, {}, "raw {size}" },
};

// The member pointer lets one function list names, extensions or stream types. Rows where that
// field is null are dropped, and table order is kept.
template <typename Keep>
juce::StringArray collect (const char* FormatRow::*field, Keep keep)
{
    juce::StringArray items;
    for (const auto& row : rows)
        if (row.*field != nullptr && keep (row))
            items.add (row.*field);
    return items;
}

// A format without files of its own is named as an output: "raw output takes ...".
juce::String subject (const FormatRow& row) { return juce::String (row.name) + (row.extension == nullptr ? " output" : ""); }

juce::String qualityFiles()
{
    return listOf (collect (&FormatRow::extension, [] (auto& row) { return row.quality; }), " or ");
}

OutputFormat settle (const FormatRow& row, int bits, int quality, int rate)
{
    // Here 0 bits means that no size was asked for, so a lossy format passes only without one.
    if (! row.fixedSampleSize() && bits != 0)
        fail (usageError,
              "--bits applies to " + listOf (collect (&FormatRow::extension, [] (auto& r) { return r.fixedSampleSize(); }), " and ")
                  + " output; " + row.name + " has no fixed sample size");
    // Unused places in the row hold 0, which is why a request of 0 is excluded before the search.
    // FLAC holds 16, 24 and 0, so 32 fails with "16 or 24" in the message.
    if (bits != 0 && std::find (row.bits.begin(), row.bits.end(), bits) == row.bits.end())
    {
        juce::StringArray sizes;
        for (const auto size : row.bits)
            if (size != 0)
                sizes.add (juce::String (size));
        fail (usageError, subject (row) + " takes --bits " + listOf (sizes, " or ") + ", not " + juce::String (bits));
    }
    // A first rate of 0 means the row has no list. With a list the match must be exact: Opus
    // refuses 44100 although that is below its maximum of 48000.
    if (row.rates[0] != 0 && std::find (row.rates.begin(), row.rates.end(), rate) == row.rates.end())
    {
        juce::StringArray rates;
        for (const auto r : row.rates)
            if (r != 0)
                rates.add (juce::String (r));
        fail (badTiming, subject (row) + " takes rates of " + listOf (rates, " or ") + " Hz, not " + juce::String (rate));
    }
    // This decides for rows without a list, such as Ogg Vorbis, where 192000 passes and 192001
    // fails.
    if (row.maxRate > 0 && rate > row.maxRate)
        fail (badTiming, subject (row) + " takes rates up to " + juce::String (row.maxRate) + " Hz, not " + juce::String (rate));

    OutputFormat f;
    f.container = row.container;
    if (bits != 0)
        f.bits = bits;
    // Quality 0 is a real setting, so a negative value marks it as not given; the default of 6
    // then stays, as 16 does for bits.
    if (quality >= 0)
        f.quality = quality;
    return f;
}
} // namespace

const FormatRow& formatRow (Container container)
{
    for (const auto& row : rows)
        if (row.container == container)
            return row;
    fail (renderFailed, "internal error: a format without its row");
}

juce::String listOf (const juce::StringArray& items, const char* lastSeparator)
{
    juce::String text;
    // The first item is tested before the last, so a single item gets no separator. Three items
    // with " or " give "a, b or c".
    for (int i = 0; i < items.size(); ++i)
        text << (i == 0 ? "" : i == items.size() - 1 ? lastSeparator : ", ") << items[i];
    return text;
}

juce::StringArray streamTypes()
{
    return collect (&FormatRow::streamType, [] (auto&) { return true; });
}

// The row has to be asked as well, because a lossy format keeps the default of 16 bits and would
// otherwise count as integer.
bool OutputFormat::floatingPoint() const { return bits == 32 || ! formatRow (container).fixedSampleSize(); }

juce::String OutputFormat::describe() const
{
    const auto size = floatingPoint() ? juce::String ("32-bit float") : juce::String (bits) + "-bit";
    // A placeholder that the description lacks is simply not replaced: 24-bit FLAC gives "24-bit
    // FLAC", and MP3 at quality 6 gives "MP3, VBR quality 6".
    return juce::String (formatRow (container).description).replace ("{size}", size).replace ("{quality}", juce::String (quality));
}

OutputFormat chooseFormat (const juce::File& output, int bits, int quality, int rate)
{
    const auto extension = output.getFileExtension().toLowerCase();
    // The extension was lowered first, so "Take.WAV" finds the WAV row. Raw has no extension and
    // is skipped before the comparison.
    const auto* row
        = std::find_if (std::begin (rows), std::end (rows), [&] (auto& r) { return r.extension != nullptr && extension == r.extension; });
    if (row == std::end (rows))
        fail (usageError,
              "the output's name must end in " + listOf (collect (&FormatRow::extension, [] (auto&) { return true; }), " or ") + ": "
                  + output.getFileName());
    // This must come before settle, which stores any quality of 0 or more without asking whether
    // the row takes one.
    if (! row->quality && quality >= 0)
        fail (usageError, "--quality applies to " + qualityFiles() + " output only; " + output.getFileName() + " is " + row->name);
    return settle (*row, bits, quality, rate);
}

OutputFormat chooseStreamFormat (const juce::String& type, int bits, int quality, int rate)
{
    // Only an empty type becomes WAV. The comparison below is case-sensitive, so "WAV" is refused
    // while "wav" is accepted.
    const auto wanted = type.isEmpty() ? juce::String ("wav") : type;
    const auto* row
        = std::find_if (std::begin (rows), std::end (rows), [&] (auto& r) { return r.streamType != nullptr && wanted == r.streamType; });
    if (row == std::end (rows))
        fail (usageError, "--type must be " + listOf (streamTypes(), " or ") + ", not " + type);
    if (! row->quality && quality >= 0)
        fail (usageError,
              "--quality applies to " + qualityFiles() + " output only; standard output takes "
                  + listOf (collect (&FormatRow::name, [] (auto& r) { return r.streamType != nullptr && ! r.quality; }), " or ")
                  + " samples");
    return settle (*row, bits, quality, rate);
}
} // namespace audio
