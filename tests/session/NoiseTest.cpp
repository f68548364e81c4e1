// The noise bed as a meter finds it: each colour's spectrum against its ideal slope in octave bands,
// its RMS and peaks, no DC, and two ears with nothing in common, at rates across the commands'
// range; the same samples however the stream is cut into blocks and whatever the gain does; no
// allocation or lock on the audio thread; and two hours of each colour without drift.
#include "session/Noise.h"

#include "../support/RealtimeWatch.h"
#include "../support/Spectrum.h"
#include "../support/TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace session
{
void PrintTo (NoiseColour c, std::ostream* os) { *os << wordFor (noiseColourWords, c); }
} // namespace session

using namespace session;

namespace
{
double decibels (double power) { return 10.0 * std::log10 (power); }

// How steeply each colour's power density falls: f^-exponent, 0, 3 or 6 dB per octave.
double exponentOf (NoiseColour c) { return c == NoiseColour::white ? 0.0 : c == NoiseColour::pink ? 1.0 : 2.0; }

using measure::Fft;

// A value and its standard error, from the scatter of the equal stretches it is the mean of.
struct Estimate
{
    double value = 0.0, error = 0.0;
};

Estimate meanOf (const std::vector<double>& xs)
{
    const auto count = (double) xs.size();
    const auto mean = std::accumulate (xs.begin(), xs.end(), 0.0) / count;
    auto scatter = 0.0;
    for (auto x : xs)
        scatter += (x - mean) * (x - mean);
    return { mean, std::sqrt (scatter / (count - 1.0) / count) };
}

// Both ears of a stretch of noise at gain 1: each ear's Welch spectrum (Hann windows overlapping by
// half, both ears in one complex transform), and each second's mean, power and the ears' mean
// product, for the whole's standard errors.
struct Measured
{
    double rate = 0.0;
    size_t fftSize = 1;
    std::array<std::vector<double>, 2> spectrum, mean, power;
    std::vector<double> product;
    float peak = 0.0f;
    long samplesAtCrest = 0, samples = 0;
};

Measured measure (NoiseColour colour, double rate, std::uint64_t seed, int seconds)
{
    Measured m;
    m.rate = rate;
    while (rate / (double) m.fftSize > 3.0) // bins of 3 Hz at most: 17 or more in the lowest band
        m.fftSize *= 2;
    const auto n = m.fftSize, hop = n / 2;
    const auto second = (long) rate;
    for (auto* v : { &m.mean[0], &m.mean[1], &m.power[0], &m.power[1], &m.product })
        v->assign ((size_t) seconds, 0.0);
    for (auto& s : m.spectrum)
        s.assign (n / 2, 0.0);

    NoiseGenerator noise (colour, rate, seed);
    std::vector<float> left (n), right (n);
    auto generate = [&] (size_t from) {
        std::fill (left.begin() + (long) from, left.end(), 0.0f);
        std::fill (right.begin() + (long) from, right.end(), 0.0f);
        noise.add (left.data() + from, right.data() + from, (int) (n - from), 1.0, 1.0);
        for (auto i = from; i < n; ++i, ++m.samples)
        {
            const auto l = (double) left[i], r = (double) right[i];
            m.peak = std::max ({ m.peak, std::abs (left[i]), std::abs (right[i]) });
            m.samplesAtCrest += (std::abs (l) >= maxNoiseCrest) + (std::abs (r) >= maxNoiseCrest);
            if (const auto s = (size_t) (m.samples / second); s < (size_t) seconds)
            {
                m.mean[0][s] += l;
                m.mean[1][s] += r;
                m.power[0][s] += l * l;
                m.power[1][s] += r * r;
                m.product[s] += l * r;
            }
        }
    };

    const Fft fft (n);
    const auto window = measure::hannWindow (n);
    std::vector<double> re (n), im (n);

    generate (0);
    for (;;)
    {
        for (size_t i = 0; i < n; ++i)
        {
            re[i] = left[i] * window[i];
            im[i] = right[i] * window[i];
        }
        fft.transform (re, im);
        for (size_t k = 1; k < n / 2; ++k)
        {
            // Left = (Z[k] + conj Z[n-k]) / 2, right = (Z[k] - conj Z[n-k]) / 2i.
            const auto lr = re[k] + re[n - k], li = im[k] - im[n - k];
            const auto rr = im[k] + im[n - k], ri = re[n - k] - re[k];
            m.spectrum[0][k] += lr * lr + li * li;
            m.spectrum[1][k] += rr * rr + ri * ri;
        }
        if (m.samples >= seconds * second)
            break;
        std::copy (left.begin() + (long) hop, left.end(), left.begin());
        std::copy (right.begin() + (long) hop, right.end(), right.begin());
        generate (hop);
    }

    for (auto* v : { &m.mean[0], &m.mean[1], &m.power[0], &m.power[1], &m.product })
        for (auto& x : *v)
            x /= (double) second;
    return m;
}

// Octave bands from 50 Hz, the last cut at 16 kHz or a third of the rate, whichever is lower.
std::vector<std::pair<double, double>> octaveBands (double rate)
{
    const auto top = std::min (16000.0, rate / 3.0);
    std::vector<std::pair<double, double>> bands;
    for (auto low = 50.0; low < top; low *= 2.0)
        bands.emplace_back (low, std::min (2.0 * low, top));
    return bands;
}

// Each band's power against the ideal's over the same bins, in dB, less the mean of them all: how
// far the spectrum bends away from the ideal slope once its level is fitted.
std::vector<double> bendFromIdeal (const Measured& m, int ear, double exponent)
{
    const auto binWidth = m.rate / (double) m.fftSize;
    std::vector<double> bends;
    for (const auto& [low, high] : octaveBands (m.rate))
    {
        auto measured = 0.0, ideal = 0.0;
        for (size_t k = 1; k < m.fftSize / 2; ++k)
            if (const auto f = (double) k * binWidth; f >= low && f < high)
            {
                measured += m.spectrum[(size_t) ear][k];
                ideal += std::pow (f, -exponent);
            }
        bends.push_back (decibels (measured / ideal));
    }
    const auto level = std::accumulate (bends.begin(), bends.end(), 0.0) / (double) bends.size();
    for (auto& b : bends)
        b -= level;
    return bends;
}

struct Spectrum
{
    const char* name;
    NoiseColour colour;
    double rate;
};

void PrintTo (const Spectrum& row, std::ostream* os) { *os << row.name; }

class NoiseAtRate : public testing::TestWithParam<Spectrum>
{};

TEST_P (NoiseAtRate, HasItsSlopeAndLevelNoDcAndEarsApart)
{
    const auto& row = GetParam();
    const auto m = measure (row.colour, row.rate, 20240611, 30);

    for (int ear = 0; ear < 2; ++ear)
    {
        SCOPED_TRACE (ear == 0 ? "left" : "right");
        const auto bends = bendFromIdeal (m, ear, exponentOf (row.colour));
        std::ostringstream text;
        for (size_t b = 0; b < bends.size(); ++b)
            text << " " << octaveBands (row.rate)[b].first << " Hz: " << bends[b];
        for (auto b : bends)
            EXPECT_LE (std::abs (b), 1.0) << "octave bands against the ideal slope, in dB:" << text.str();

        // Level: 0 dB RMS, within five standard errors (which the slow swings of brown make large
        // over half a minute; the two-hour test below holds it to hundredths of a decibel).
        const auto power = meanOf (m.power[(size_t) ear]);
        const auto powerError = 10.0 / std::log (10.0) * power.error / power.value;
        EXPECT_LE (std::abs (decibels (power.value)), 5.0 * powerError + 0.005) << "standard error " << powerError << " dB";

        // No DC: below -40 dB over half a minute, whose mean the swings of brown under 5 Hz still
        // move by a few thousandths; below -80 dB over two hours, in the test below.
        EXPECT_LT (std::abs (meanOf (m.mean[(size_t) ear]).value), 0.01);
    }

    const auto product = meanOf (m.product);
    const auto scale = std::sqrt (meanOf (m.power[0]).value * meanOf (m.power[1]).value);
    EXPECT_LE (std::abs (product.value / scale), 5.0 * product.error / scale) << "correlation of the ears";

    // Peaks held to the crest, and clipped there rarely: noise 3 dB too loud would clip 1 in 200.
    EXPECT_LE (m.peak, (float) maxNoiseCrest);
    EXPECT_LT ((double) m.samplesAtCrest / (double) (2 * m.samples), 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (
    Noise, NoiseAtRate,
    testing::Values (
        Spectrum { "white at 8 kHz", NoiseColour::white, 8000.0 }, Spectrum { "white at 44.1 kHz", NoiseColour::white, 44100.0 },
        Spectrum { "white at 48 kHz", NoiseColour::white, 48000.0 }, Spectrum { "white at 96 kHz", NoiseColour::white, 96000.0 },
        Spectrum { "white at 384 kHz", NoiseColour::white, 384000.0 }, Spectrum { "pink at 8 kHz", NoiseColour::pink, 8000.0 },
        Spectrum { "pink at 44.1 kHz", NoiseColour::pink, 44100.0 }, Spectrum { "pink at 48 kHz", NoiseColour::pink, 48000.0 },
        Spectrum { "pink at 96 kHz", NoiseColour::pink, 96000.0 }, Spectrum { "pink at 384 kHz", NoiseColour::pink, 384000.0 },
        Spectrum { "brown at 8 kHz", NoiseColour::brown, 8000.0 }, Spectrum { "brown at 44.1 kHz", NoiseColour::brown, 44100.0 },
        Spectrum { "brown at 48 kHz", NoiseColour::brown, 48000.0 }, Spectrum { "brown at 96 kHz", NoiseColour::brown, 96000.0 },
        Spectrum { "brown at 384 kHz", NoiseColour::brown, 384000.0 }),
    rowName<Spectrum>);

// --- One stream, however it is played -------------------------------------------------------------
struct Stream
{
    std::vector<float> left, right;
    bool operator== (const Stream& o) const
    {
        return std::memcmp (left.data(), o.left.data(), left.size() * sizeof (float)) == 0
            && std::memcmp (right.data(), o.right.data(), right.size() * sizeof (float)) == 0;
    }
};

// `length` samples at gain 0.5, in calls of the given sizes taken in turn.
Stream play (NoiseGenerator& noise, size_t length, const std::vector<int>& blocks)
{
    Stream s { std::vector<float> (length), std::vector<float> (length) };
    for (size_t done = 0, call = 0; done < length; ++call)
    {
        const auto n = std::min ((size_t) blocks[call % blocks.size()], length - done);
        noise.add (s.left.data() + done, s.right.data() + done, (int) n, 0.5, 0.5);
        done += n;
    }
    return s;
}

class NoiseStream : public testing::TestWithParam<NoiseColour>
{};

TEST_P (NoiseStream, IsTheSameWhateverTheBlocksAndOnEveryRun)
{
    const auto colour = GetParam();
    constexpr size_t length = 100000;
    NoiseGenerator whole (colour, 44100.0, 99);
    const auto reference = play (whole, length, { (int) length });

    // A generator built where memory held garbage: nothing it plays depends on what was there.
    alignas (NoiseGenerator) unsigned char storage[sizeof (NoiseGenerator)];
    for (const auto& blocks : { std::vector<int> { 1 }, std::vector<int> { 0, 1, 7, 64, 511, 4096, 3 }, std::vector<int> { 512 } })
    {
        std::memset (storage, 0xa5, sizeof (storage));
        auto* noise = new (storage) NoiseGenerator (colour, 44100.0, 99);
        EXPECT_TRUE (play (*noise, length, blocks) == reference) << "in calls of " << blocks.size() << " sizes from " << blocks[0];
        noise->~NoiseGenerator();
    }

    // Every seed its own stream, 0 among them, each ear its own.
    NoiseGenerator other (colour, 44100.0, 100), zero (colour, 44100.0, 0);
    const auto second = play (other, length, { 4096 }), third = play (zero, length, { 4096 });
    EXPECT_FALSE (second == reference);
    EXPECT_FALSE (third == reference);
    EXPECT_NE (third.left, std::vector<float> (length));
    EXPECT_NE (reference.left, reference.right);
}

// The gain glides in a straight line over each call, from its start to the next call's start, and
// scales the stream without changing it; the noise adds to what the buffers hold.
TEST_P (NoiseStream, GlidesItsGainOverEachCallAndAdds)
{
    const auto colour = GetParam();
    constexpr int block = 512;
    const std::vector<std::pair<double, double>> glides { { 0.0, 1.0 }, { 1.0, 0.1 }, { 0.1, 0.1 }, { 0.1, 0.0 } };
    NoiseGenerator plain (colour, 48000.0, 5), glided (colour, 48000.0, 5);
    const auto unit = play (plain, glides.size() * block, { block }); // at 0.5

    std::vector<float> left (glides.size() * block, 0.25f), right (left);
    for (size_t g = 0; g < glides.size(); ++g)
        glided.add (left.data() + g * block, right.data() + g * block, block, glides[g].first, glides[g].second);

    for (size_t g = 0; g < glides.size(); ++g)
        for (int i = 0; i < block; ++i)
        {
            const auto s = g * block + (size_t) i;
            const auto gain = glides[g].first + (glides[g].second - glides[g].first) * i / block;
            ASSERT_NEAR (left[s] - 0.25, 2.0 * unit.left[s] * gain, 1.0e-6) << "sample " << s;
            ASSERT_NEAR (right[s] - 0.25, 2.0 * unit.right[s] * gain, 1.0e-6) << "sample " << s;
        }
}

// The audio thread's side: neither allocates, frees, blocks nor touches a file.
TEST_P (NoiseStream, AddsWithoutAllocatingOrLocking)
{
    NoiseGenerator noise (GetParam(), 48000.0);
    std::vector<float> left (4096), right (4096);
    realtime::takeCounts();
    realtime::enterAudioThread();
    for (int i = 0; i < 100; ++i)
        noise.add (left.data(), right.data(), 4096, 0.5, 0.25);
    realtime::leaveAudioThread();
    const auto counts = realtime::takeCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.blockingCalls, 0);
    EXPECT_EQ (counts.fileCalls, 0);
}

std::string colourName (const testing::TestParamInfo<NoiseColour>& info) { return wordFor (noiseColourWords, info.param); }

INSTANTIATE_TEST_SUITE_P (Noise, NoiseStream, testing::Values (NoiseColour::white, NoiseColour::pink, NoiseColour::brown), colourName);

TEST (Noise, RefusesRatesItIsNotDesignedFor)
{
    for (const auto rate : { minNoiseRate, 44100.0, maxNoiseRate })
        EXPECT_NO_THROW (NoiseGenerator (NoiseColour::pink, rate)) << rate;
    for (const auto rate : { 7999.0, 384001.0, 0.0, -48000.0, std::nan (""), HUGE_VAL })
        EXPECT_THROW (NoiseGenerator (NoiseColour::pink, rate), std::invalid_argument) << rate;
}

// --- Two hours ------------------------------------------------------------------------------------
class NoiseOverHours : public testing::TestWithParam<NoiseColour>
{};

// Generated and measured as it goes, without storing: the RMS of every ten minutes, the mean of the
// whole, and the correlation of the ears over all of it.
TEST_P (NoiseOverHours, HoldsItsLevelWithoutDriftForTwoHours)
{
    constexpr int rate = 48000, block = 4800, tenMinutes = 600 * rate, stretches = 12;
    NoiseGenerator noise (GetParam(), rate, 7);
    std::vector<float> left (block), right (block);
    std::array<double, 2> sum {}, total {};
    auto product = 0.0;
    for (int stretch = 0; stretch < stretches; ++stretch)
    {
        std::array<double, 2> power {};
        for (int done = 0; done < tenMinutes; done += block)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            noise.add (left.data(), right.data(), block, 1.0, 1.0);
            for (int i = 0; i < block; ++i)
            {
                const auto l = (double) left[(size_t) i], r = (double) right[(size_t) i];
                sum[0] += l;
                sum[1] += r;
                power[0] += l * l;
                power[1] += r * r;
                product += l * r;
            }
        }
        for (size_t ear = 0; ear < 2; ++ear)
        {
            EXPECT_LT (std::abs (decibels (power[ear] / tenMinutes)), 0.2)
                << "ear " << ear << ", minutes " << stretch * 10 << " to " << stretch * 10 + 10;
            total[ear] += power[ear];
        }
    }

    const auto samples = (double) stretches * tenMinutes;
    for (size_t ear = 0; ear < 2; ++ear)
    {
        EXPECT_LT (std::abs (decibels (total[ear] / samples)), 0.05) << "ear " << ear; // clipping included
        EXPECT_LT (std::abs (sum[ear] / samples), 1.0e-4) << "ear " << ear; // below -80 dB
    }
    EXPECT_LT (std::abs (product / std::sqrt (total[0] * total[1])), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Noise, NoiseOverHours, testing::Values (NoiseColour::white, NoiseColour::pink, NoiseColour::brown), colourName);
} // namespace
