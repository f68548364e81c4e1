// The formats the render writes, a row each: how the output names it (its extension, or --type for
// standard output), what libsndfile writes it as, the sample sizes and quality it takes.
#pragma once

#include "core/Failure.h"

#include <juce_core/juce_core.h>

#include <array>

namespace audio
{
enum class Container
{
    wav,
    flac,
    ogg,
    opus,
    mp3,
    raw // interleaved little-endian samples, no header: standard output only
};

struct OutputFormat
{
    Container container = Container::wav;
    int bits = 16; // WAV, FLAC and raw; 32 is floating point
    int quality = 6; // the lossy codecs, 0 to 10

    // Samples handed on as they are: 32 bits, or a codec with no sample size of its own.
    bool floatingPoint() const;
    juce::String describe() const;
};

struct FormatRow
{
    Container container;
    const char* name; // as messages name it
    const char* extension; // of an output file; nullptr: standard output only
    const char* streamType; // --type of standard output; nullptr: files only
    int libsndfileFormat; // its container, and its codec where that has no sample size of its own
    int beyondFourGiB; // the container for a file whose sizes its own header cannot hold; 0: none needed
    std::array<int, 3> bits; // the --bits it takes (0: none); none at all: no fixed sample size
    bool quality; // takes --quality, 0 to 10
    int maxRate; // 0: any the options allow
    std::array<int, 9> rates; // the only rates the codec takes; none: any up to maxRate
    const char* description; // in the report: {size} the sample size, {quality}

    bool fixedSampleSize() const { return bits[0] != 0; }
};

const FormatRow& formatRow (Container);

// "a, b or c"
juce::String listOf (const juce::StringArray&, const char* lastSeparator);

// What --type takes.
juce::StringArray streamTypes();

// The format the output's extension names; fails for an unknown extension, or a sample size,
// quality or rate that the format cannot take. `bits` 0 and `quality` -1 ask for the defaults.
OutputFormat chooseFormat (const juce::File& output, int bits, int quality, int rate);

// The same for standard output, by the --type given ("" for WAV).
OutputFormat chooseStreamFormat (const juce::String& type, int bits, int quality, int rate);
} // namespace audio
