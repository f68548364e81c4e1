#pragma once

// Measures of a stretch of samples shared by the tests and the benchmarks: a transform for spectra,
// Hann's window, each ear's frequency from its zero crossings, levels in dB, and octave bands of a
// Welch spectrum.

#include "ReferenceTones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace measure
{
// A radix-2 transform in double precision, in place on separate real and imaginary parts.
class Fft
{
public:
    explicit Fft (size_t size) : n (size), cosine (size / 2), sine (size / 2)
    {
        for (size_t k = 0; k < n / 2; ++k)
        {
            cosine[k] = std::cos (2.0 * reference::pi * (double) k / (double) n);
            sine[k] = -std::sin (2.0 * reference::pi * (double) k / (double) n);
        }
    }

    void transform (std::vector<double>& re, std::vector<double>& im) const
    {
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
            {
                std::swap (re[i], re[j]);
                std::swap (im[i], im[j]);
            }
        }
        for (size_t half = 1; half < n; half *= 2)
            for (size_t start = 0; start < n; start += 2 * half)
                for (size_t k = 0; k < half; ++k)
                {
                    const auto a = start + k, b = a + half, w = k * (n / (2 * half));
                    const auto tr = re[b] * cosine[w] - im[b] * sine[w], ti = re[b] * sine[w] + im[b] * cosine[w];
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] += tr;
                    im[a] += ti;
                }
    }

private:
    size_t n;
    std::vector<double> cosine, sine;
};

// Hann's window of n points, periodic, as a spectrum of n points wants it.
inline std::vector<double> hannWindow (size_t n)
{
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos (2.0 * reference::pi * (double) i / (double) n);
    return w;
}

// A tone's rising zero crossings (interpolated between samples): their mean frequency from the
// first to the last, and where those two fall, in samples; 0 Hz for fewer than two.
struct Crossings
{
    double hz = 0.0, first = 0.0, last = 0.0;
};

inline Crossings risingCrossings (const float* x, size_t n, double rate)
{
    Crossings c { 0.0, -1.0, -1.0 };
    long count = 0;
    for (size_t i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (c.first < 0.0)
                c.first = t;
            c.last = t;
            ++count;
        }
    if (count >= 2)
        c.hz = (double) (count - 1) * rate / (c.last - c.first);
    return c;
}

inline double zeroCrossingHz (const float* x, size_t n, double rate) { return risingCrossings (x, n, rate).hz; }

inline double peakOf (const float* x, size_t n)
{
    double p = 0.0;
    for (size_t i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

inline double rmsDb (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return 10.0 * std::log10 (sum / (double) n);
}

// The mean square in each octave from `lowest` (Hz) up to `highest`, in dB, from a Welch spectrum
// (Hann windows of `size` samples overlapping by half): the octaves add up to the signal's RMS.
template <typename Sample>
std::vector<double> octavePowersDb (const Sample* x, size_t n, double rate, size_t size, double lowest, double highest)
{
    const Fft fft (size);
    const auto window = hannWindow (size);
    std::vector<double> re (size), im (size), power (size / 2, 0.0);
    auto windowPower = 0.0;
    for (const auto w : window)
        windowPower += w * w;
    int frames = 0;
    for (size_t start = 0; start + size <= n; start += size / 2, ++frames)
    {
        for (size_t i = 0; i < size; ++i)
        {
            re[i] = x[start + i] * window[i];
            im[i] = 0.0;
        }
        fft.transform (re, im);
        for (size_t k = 1; k < size / 2; ++k)
            power[k] += re[k] * re[k] + im[k] * im[k];
    }
    std::vector<double> octaves;
    for (auto low = lowest; low * 2.0 <= highest * 1.0001; low *= 2.0)
    {
        auto sum = 0.0;
        for (size_t k = 1; k < size / 2; ++k)
            if (const auto f = (double) k * rate / (double) size; f >= low && f < 2.0 * low)
                sum += power[k];
        // Parseval, for the one side of the spectrum and the window's power.
        octaves.push_back (10.0 * std::log10 (2.0 * sum / ((double) frames * windowPower * (double) size)));
    }
    return octaves;
}
} // namespace measure
