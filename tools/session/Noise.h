// The noise bed under the binaural tones: white, pink or brown noise, independent in each ear,
// reproducible from a seed and calibrated to a known RMS at every rate the commands play at.
#pragma once

#include "core/Numbers.h"
#include "core/Words.h"

#include <array>
#include <cstdint>

namespace session
{
enum class NoiseColour
{
    white,
    pink,
    brown
};

// The word --noise takes for each, in the order --help lists them.
inline constexpr Word<NoiseColour> noiseColourWords[] { { NoiseColour::white, "white" },
                                                        { NoiseColour::pink, "pink" },
                                                        { NoiseColour::brown, "brown" } };

inline std::optional<NoiseColour> noiseColourNamed (const juce::String& word) { return valueNamed (noiseColourWords, word); }

// Each channel's peak stays within this many times its RMS (+12 dB), so a session's sum can be
// kept under full scale from its levels alone. The rare samples beyond it are clipped: about one
// in 16 000 for pink and brown, too few to move the RMS by a thousandth of a decibel.
inline constexpr double maxNoiseCrest = 4.0;

// The seed when a session names none; any fixed number would do, this one spells "zelvora!".
inline constexpr std::uint64_t defaultNoiseSeed = 0x7a656c766f726121ull;

// The rates the filters are designed and checked for: the commands' own range.
inline constexpr double minNoiseRate = minSessionRate, maxNoiseRate = maxSessionRate;

class NoiseGenerator
{
public:
    // Throws std::invalid_argument for a rate outside minNoiseRate to maxNoiseRate.
    NoiseGenerator (NoiseColour, double sampleRate, std::uint64_t seed = defaultNoiseSeed);

    // Adds the next n samples of each channel, scaled by a gain that moves in a straight line from
    // gainStart (the first sample) towards gainEnd (the first sample of the next call), so that a
    // level automated block by block glides without steps. Gain 1 is an RMS of 1 (0 dBFS RMS), so a
    // level in dB is the gain 10^(dB / 20). The samples depend on the position in the stream only,
    // not on the gain or on how the stream is cut into calls. Neither allocates, locks nor throws.
    void add (float* left, float* right, int n, double gainStart, double gainEnd) noexcept;

private:
    // Both ears step together, the left in lane 0 and the right in lane 1 of one vector register;
    // each lane computes exactly what scalar code would.
    using Pair = double __attribute__ ((vector_size (16)));

    // Shared by both ears: a correction of the top of the band, a DC blocker, then a bank of
    // one-pole filters in parallel that gives the colour; its gain sets the RMS to 1.
    struct Shape
    {
        static constexpr int maxPoles = 16; // pink at the highest rate takes nine

        double correction = 0.0; // the zero that straightens the slope towards a third of the rate
        double dcPole = 0.0;
        double direct = 1.0; // the bank: direct * x + sum of residue[k] / (1 - pole[k] z^-1)
        std::array<Pair, maxPoles> pole {}, residue {}; // the same in both lanes, ready to multiply
        int poles = 0;
        double gain = 1.0;
    };

    struct State
    {
        Pair previousWhite {}, previousCorrected {}, blocked {};
        std::array<Pair, Shape::maxPoles> bank {};

        // The next samples of unit RMS, before the clip, from white samples of unit variance.
        Pair next (const Shape&, Pair white) noexcept;
    };

    Shape shape;
    State state;
    std::array<std::uint64_t, 4> leftRandom {}, rightRandom {};
};
} // namespace session
