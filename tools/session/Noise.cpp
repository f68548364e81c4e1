#include "session/Noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace session
{
namespace
{
constexpr double pi = 3.141592653589793238;

// Far enough below 50 Hz to leave each colour's slope there within 0.05 dB, high enough that the
// RMS of any ten minutes holds within a tenth of a decibel.
constexpr double dcCornerHz = 2.0, lowestCornerHz = 5.0;

// The filters are designed on the axis S = 2 sin (pi f / rate), on which a one-pole or one-zero
// section, |1 - q e^-jw|^2 = (1 - q)^2 + q S^2, is exactly an analogue one with its corner at
// (1 - q) / sqrt (q): one design holds at every rate, with no warping left near the top. The
// coefficients take only arithmetic and square roots, so they are the same on every machine.
double warped (double hz, double rate)
{
    const auto x = pi * hz / rate; // under 0.002: the series is exact in double precision
    const auto x2 = x * x;
    return 2.0 * x * (1.0 - x2 / 6.0 * (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0)));
}

double coefficientAt (double corner)
{
    const auto root = 2.0 / (corner + std::sqrt (corner * corner + 4.0));
    return root * root;
}

// On that axis pink comes out as 1/S and brown as 1/S^2, which near a third of the rate stand 0.8
// and 1.6 dB above 1/f and 1/f^2 (S falls behind 2 pi f / rate). One zero, 1 + c z^-1, with
// |.|^2 = (1 + c)^2 - c S^2, takes that back to within 0.04 dB (pink) and 0.06 dB (brown) of the
// ideal slope from DC to a third of the rate; each c is the one that makes that error least.
constexpr double pinkCorrection = 0.0655, brownCorrection = 0.136;

std::uint64_t rotate (std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// xoshiro256++ (Blackman and Vigna): fast, passes the statistical batteries, and has a jump of
// 2^128 draws that gives the second ear a stream of its own from the same seed.
std::uint64_t draw (std::array<std::uint64_t, 4>& s) noexcept
{
    const auto result = rotate (s[0] + s[3], 23) + s[0];
    const auto t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotate (s[3], 45);
    return result;
}

void jump (std::array<std::uint64_t, 4>& s)
{
    constexpr std::uint64_t polynomial[] = { 0x180ec6d33cfd0abaull, 0xd5a61266f0c9392cull, 0xa9582618e03fc9aaull, 0x39abdc4529b1661cull };
    std::array<std::uint64_t, 4> sum {};
    for (const auto word : polynomial)
        for (int bit = 0; bit < 64; ++bit)
        {
            if ((word >> bit) & 1u)
                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] ^= s[i];
            draw (s);
        }
    s = sum;
}

// SplitMix64 spreads any seed, 0 included, over the generator's 256 bits of state.
std::array<std::uint64_t, 4> expand (std::uint64_t seed)
{
    std::array<std::uint64_t, 4> s {};
    for (auto& word : s)
    {
        auto z = (seed += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        word = z ^ (z >> 31);
    }
    return s;
}

// Four 16-bit uniform numbers from one draw, summed: close to Gaussian, from integers alone, and
// never beyond 3.46 times its RMS. The variance of the sum is 4 (65536^2 - 1) / 12.
const double whiteScale = 1.0 / std::sqrt (1431655765.0);

double white (std::array<std::uint64_t, 4>& s) noexcept
{
    constexpr std::uint64_t lowHalves = 0x0000ffff0000ffffull;
    const auto r = draw (s);
    const auto pairs = (r & lowHalves) + ((r >> 16) & lowHalves); // two sums of two, in 32 bits each
    const auto sum = (std::int64_t) ((pairs & 0xffffffffu) + (pairs >> 32));
    return (double) (sum - 131070) * whiteScale;
}

double clip (double x) noexcept { return std::clamp (x, -maxNoiseCrest, maxNoiseCrest); }
} // namespace

NoiseGenerator::Pair NoiseGenerator::State::next (const Shape& s, Pair white) noexcept
{
    const auto corrected = white + s.correction * previousWhite;
    previousWhite = white;
    blocked = corrected - previousCorrected + s.dcPole * blocked;
    previousCorrected = corrected;

    auto y = s.direct * blocked;
    for (size_t k = 0; k < (size_t) s.poles; ++k)
    {
        bank[k] = s.pole[k] * bank[k] + blocked;
        y += s.residue[k] * bank[k];
    }
    return y * s.gain;
}

NoiseGenerator::NoiseGenerator (NoiseColour colour, double rate, std::uint64_t seed)
{
    if (! (rate >= minNoiseRate && rate <= maxNoiseRate))
        throw std::invalid_argument ("noise: sample rate out of range");

    shape.dcPole = coefficientAt (warped (dcCornerHz, rate));

    std::array<double, Shape::maxPoles> pole {}, residue {};
    if (colour == NoiseColour::brown)
    {
        // A leaky integrator: 1/S^2 above its corner, level below it, so nothing builds up.
        shape.correction = brownCorrection;
        shape.direct = 0.0;
        shape.poles = 1;
        pole[0] = coefficientAt (warped (lowestCornerHz, rate));
        residue[0] = 1.0;
    }
    else if (colour == NoiseColour::pink)
    {
        // A pole and a zero in turn, a pair every two octaves (ripple about 0.02 dB), from the lowest
        // corner until past four times the top of the axis (S = 2 at half the rate), so that no end
        // of the bank shows in the band. Poles and zeros in turn make every residue positive: the
        // parallel form sums without cancelling.
        std::array<double, Shape::maxPoles> zero {};
        for (auto corner = warped (lowestCornerHz, rate); shape.poles < Shape::maxPoles; corner *= 4.0)
        {
            pole[(size_t) shape.poles] = coefficientAt (corner);
            zero[(size_t) shape.poles++] = coefficientAt (corner * 2.0);
            if (corner * 2.0 > 8.0)
                break;
        }

        shape.correction = pinkCorrection;
        for (size_t j = 0; j < (size_t) shape.poles; ++j)
            shape.direct *= zero[j] / pole[j];
        for (size_t k = 0; k < (size_t) shape.poles; ++k)
        {
            residue[k] = 1.0;
            for (size_t j = 0; j < (size_t) shape.poles; ++j)
            {
                residue[k] *= 1.0 - zero[j] / pole[k];
                if (j != k)
                    residue[k] /= 1.0 - pole[j] / pole[k];
            }
        }
    }
    for (size_t k = 0; k < (size_t) shape.poles; ++k)
    {
        shape.pole[k] = Pair { pole[k], pole[k] };
        shape.residue[k] = Pair { residue[k], residue[k] };
    }

    // The RMS from the filter itself: the energy of its impulse response, followed until what is
    // left of it (the slowest pole's tail, 20 time constants on) is below e^-40 of where it began.
    const auto slowest = std::max (shape.dcPole, *std::max_element (pole.begin(), pole.end()));
    const auto length = (long) std::ceil (20.0 / (1.0 - slowest));
    State probe;
    auto energy = 0.0;
    for (long n = 0; n < length; ++n)
    {
        const auto h = probe.next (shape, Pair { n == 0 ? 1.0 : 0.0, 0.0 })[0];
        energy += h * h;
    }
    shape.gain = 1.0 / std::sqrt (energy);

    leftRandom = expand (seed);
    rightRandom = leftRandom;
    jump (rightRandom);
}

void NoiseGenerator::add (float* left, float* right, int n, double gainStart, double gainEnd) noexcept
{
    // Worked on in locals, which the compiler keeps in registers across the loop.
    auto s = state;
    auto l = leftRandom, r = rightRandom;
    const auto step = n > 0 ? (gainEnd - gainStart) / n : 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto y = s.next (shape, Pair { white (l), white (r) });
        const auto gain = gainStart + step * i;
        left[i] += (float) (clip (y[0]) * gain);
        right[i] += (float) (clip (y[1]) * gain);
    }
    state = s;
    leftRandom = l;
    rightRandom = r;
}
} // namespace session
