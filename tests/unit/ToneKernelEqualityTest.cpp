// Each vectorised tone kernel against the reference (the C library's sine of the same phases), over
// ten-minute renders laid out exactly as the processor lays out its blocks: at most one sample in a
// million may differ, and never by more than one step of a float.
#include "Fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

std::int32_t orderedBits (float f)
{
    std::int32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits < 0 ? std::int32_t (0x80000000u - (std::uint32_t) bits) : bits;
}

struct Setting
{
    const char* what;
    double rate, toneHz, beatHz;
    float gain;
};

struct Difference
{
    long differing = 0;
    long worstUlps = 0;
    long samples = 0;
};

// Renders `seconds` through `kernel` and the reference side by side, block by block.
Difference compare (const tone::CompiledKernel& kernel, const Setting& s, double seconds)
{
    constexpr int block = 512;
    std::vector<double> pl (block), pr (block);
    std::vector<float> gains (block, s.gain), refL (block), refR (block), outL (block), outR (block);
    const auto& reference = tone::compiledKernel (0);
    const auto incL = (twoPi * s.toneHz) / s.rate, incR = (twoPi * (s.toneHz + s.beatHz)) / s.rate;
    double phaseL = 0.0, phaseR = 0.0;
    Difference d;
    for (long remaining = std::lround (seconds * s.rate); remaining > 0; remaining -= block)
    {
        const auto n = (int) std::min<long> (block, remaining);
        for (int i = 0; i < n; ++i)
        {
            pl[(size_t) i] = phaseL;
            pr[(size_t) i] = phaseR;
            phaseL += incL;
            phaseR += incR;
            if (phaseL >= twoPi)
                phaseL -= twoPi;
            if (phaseR >= twoPi)
                phaseR -= twoPi;
        }
        reference.run (pl.data(), pr.data(), gains.data(), refL.data(), refR.data(), n);
        kernel.run (pl.data(), pr.data(), gains.data(), outL.data(), outR.data(), n);
        for (int i = 0; i < n; ++i)
            for (const auto& [a, b] :
                 { std::pair { refL[(size_t) i], outL[(size_t) i] }, std::pair { refR[(size_t) i], outR[(size_t) i] } })
            {
                const long ulps = std::labs ((long) orderedBits (a) - (long) orderedBits (b));
                d.differing += ulps != 0;
                d.worstUlps = std::max (d.worstUlps, ulps);
                ++d.samples;
            }
    }
    return d;
}

class ToneKernelAgainstTheReference : public testing::TestWithParam<int>
{};

// The kernels that run here, but for the reference itself.
std::vector<int> vectorisedKernelsThatRunHere()
{
    auto indices = kernelsThatRunHere();
    indices.erase (indices.begin());
    return indices;
}
} // namespace

TEST_P (ToneKernelAgainstTheReference, TenMinutesDifferInAtMostOneSampleInAMillionByOneStep)
{
    const auto& kernel = tone::compiledKernel (GetParam());
    for (const auto& s : { Setting { "defaults: 200 Hz, 20 Hz beat, -24 dB, 48 kHz", 48000.0, 200.0, 20.0, 0.063095734f },
                           Setting { "lowest: 100 Hz, 0.5 Hz beat, full level, 44.1 kHz", 44100.0, 100.0, 0.5, 1.0f },
                           Setting { "highest: 500 Hz, 40 Hz beat, -60 dB, 96 kHz", 96000.0, 500.0, 40.0, 0.001f } })
    {
        SCOPED_TRACE (s.what);
        const auto d = compare (kernel, s, 600.0);
        std::printf ("%s, %s: %ld of %ld samples differ, by at most %ld step(s)\n", kernel.name, s.what, d.differing, d.samples,
                     d.worstUlps);
        EXPECT_LE (d.worstUlps, 1);
        EXPECT_LE (d.differing, d.samples / 1000000);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryVectorisedKernelThisCpuRuns, ToneKernelAgainstTheReference,
                          testing::ValuesIn (vectorisedKernelsThatRunHere()), kernelTestName);
