#pragma once

// The tones as the maths defines them, computed here rather than taken from the code under test.

#include <cmath>

namespace reference
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double twoPi = 2.0 * pi;

// Sample n of a sine at hz, started at phase 0, as a float.
inline float tone (double hz, double rate, long n)
{
    return static_cast<float> (std::sin (std::fmod (twoPi * hz * (double) n / rate, twoPi)));
}

// The linear gain of a level in dB, in single precision.
inline float gain (float levelDb) { return std::pow (10.0f, levelDb * 0.05f); }
} // namespace reference
