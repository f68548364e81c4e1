// The tone layer as a meter finds it, each expected value computed from the rule the layer follows:
// each ear's frequency and level, ramps that start and end where the timeline says and move every
// sample, the pink noise's level and slope, the spin's swing between the ears, the bell's staircase,
// the isochronic gate's duty, a waveform's backward ear, the fit under full scale, silence that is
// silence, the same samples however the stream is cut or wherever it starts, and an audio thread that
// never allocates.
#include "session/ToneLayer.h"

#include "../support/RealtimeWatch.h"
#include "../support/Spectrum.h"
#include "../support/TableRows.h"
#include "../support/Timelines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

using namespace session;
using namespace timelines;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

// `samples` samples from `start`, in blocks of `block`, on top of silence.
Stereo render (ToneLayer& layer, std::int64_t samples, std::int64_t start = 0, int block = 4096, const Stereo* music = nullptr)
{
    Stereo out { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    layer.startAt (start);
    for (std::int64_t done = 0; done < samples;)
    {
        const auto n = (int) std::min<std::int64_t> (block, samples - done);
        layer.add (out.left.data() + done, out.right.data() + done, n, music != nullptr ? music->left.data() + done : nullptr,
                   music != nullptr ? music->right.data() + done : nullptr);
        done += n;
    }
    return out;
}

Stereo render (const ToneTimeline& t, double rate, double seconds)
{
    ToneLayer layer (t, rate);
    return render (layer, (std::int64_t) std::llround (seconds * rate));
}

// Every kind at once, with slides, fades, strikes and a change of kind: what the stream tests cut.
ToneTimeline everything()
{
    auto t = timelineOf ({
        segment (0.0, 1.5,
                 { voice (ToneKind::binaural, 200, 10, 0.1), voice (ToneKind::pink, 0, 0, 0.1), voice (ToneKind::spin, 800, 0.7, 0.1),
                   voice (ToneKind::bell, 500, 0, 0.1), voice (ToneKind::isochronic, 300, 6, 0.1), voice (ToneKind::wave, 150, 4, 0.1, 0),
                   voice (ToneKind::white, 0, 0, 0.05), voice (ToneKind::brown, 0, 0, 0.1), voice (ToneKind::mix, 0, 0, 0.1) }),
        segment (1.5, 3.25,
                 { voice (ToneKind::binaural, 200, 10, 0.1), voice (ToneKind::pink, 0, 0, 0.1), voice (ToneKind::spin, 800, 0.7, 0.1),
                   voice (ToneKind::bell, 500, 0, 0.1), voice (ToneKind::isochronic, 300, 6, 0.1), voice (ToneKind::wave, 150, 4, 0.1, 0),
                   voice (ToneKind::white, 0, 0, 0.05), voice (ToneKind::brown, 0, 0, 0.1), voice (ToneKind::mix, 0, 0, 0.1) },
                 { voice (ToneKind::binaural, 900, -30, 0.2), voice (ToneKind::pink, 0, 0, 0.0), voice (ToneKind::spin, -2000, 3, 0.2),
                   voice (ToneKind::bell, 700, 0, 0.1), voice (ToneKind::isochronic, 600, 12, 0.0), voice (ToneKind::wave, 300, -8, 0.2, 0),
                   voice (ToneKind::white, 0, 0, 0.0), voice (ToneKind::brown, 0, 0, 0.05), voice (ToneKind::mix, 0, 0, 0.0) }),
        segment (3.25, 4.0,
                 { voice (ToneKind::pink, 0, 0, 0.2), voice (ToneKind::binaural, 100, 0, 0.1), voice (ToneKind::off, 0, 0, 0),
                   voice (ToneKind::bell, 440, 0, 0.3) }),
    });
    t.segments[0].strike[3] = true;
    t.segments[1].strike[3] = true;
    t.segments[2].strike[3] = true;
    t.waves.push_back ({ 0, { 0.0, 3.0, 1.0, 7.0, 2.0 } });
    t.mixFollowsTimeline = true;
    return t;
}

Stereo musicOf (std::int64_t samples)
{
    Stereo m { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    for (size_t i = 0; i < (size_t) samples; ++i)
    {
        m.left[i] = reference::tone (330.0, 44100.0, (long) i);
        m.right[i] = reference::tone (550.0, 44100.0, (long) i);
    }
    return m;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    return a.size() - from == b.size() && std::memcmp (a.data() + from, b.data(), b.size() * sizeof (float)) == 0;
}
} // namespace

// ---- Tones: each ear at its frequency and the amplitude as its peak --------------------------------

struct ToneRow
{
    const char* name;
    ToneKind kind;
    double carrier, beat, amplitude, rate;
};

class ToneEars : public testing::TestWithParam<ToneRow>
{};

TEST_P (ToneEars, HaveTheirFrequencyAndPeak)
{
    const auto& row = GetParam();
    auto t = timelineOf ({ segment (0.0, 4.0, { voice (row.kind, row.carrier, row.beat, row.amplitude, 0) }) });
    t.waves.push_back ({ 0, { 0.0, 1.0, 0.3, 0.8, 0.1 } });
    const auto out = render (t, row.rate, 4.0);
    const auto n = out.left.size();
    // Left ear carrier + beat / 2, right ear carrier - beat / 2; a negative frequency is the same tone.
    EXPECT_NEAR (measure::zeroCrossingHz (out.left.data(), n, row.rate), std::abs (row.carrier + row.beat / 2.0), 0.01);
    EXPECT_NEAR (measure::zeroCrossingHz (out.right.data(), n, row.rate), std::abs (row.carrier - row.beat / 2.0), 0.01);
    EXPECT_NEAR (measure::peakOf (out.left.data(), n), row.amplitude, 1e-3 * row.amplitude);
    EXPECT_NEAR (measure::peakOf (out.right.data(), n), row.amplitude, 1e-3 * row.amplitude);
}

INSTANTIATE_TEST_SUITE_P (ToneLayer, ToneEars,
                          testing::Values (ToneRow { "binaural_200_plus_10", ToneKind::binaural, 200, 10, 0.5, 44100 },
                                           ToneRow { "negative_beat_swaps_ears", ToneKind::binaural, 300, -8, 0.3, 44100 },
                                           ToneRow { "carrier_above_500", ToneKind::binaural, 1000, 30, 0.4, 44100 },
                                           ToneRow { "beat_above_40", ToneKind::binaural, 250, 60, 0.25, 48000 },
                                           ToneRow { "high_carrier_at_48k", ToneKind::binaural, 12000, 400, 0.8, 48000 },
                                           ToneRow { "carrier_20k", ToneKind::binaural, 20000, 0, 1.0, 96000 },
                                           ToneRow { "plain_tone", ToneKind::binaural, 150, 0, 0.6, 44100 },
                                           ToneRow { "low_carrier", ToneKind::binaural, 8, 4, 0.2, 44100 },
                                           ToneRow { "wave_at_its_ears", ToneKind::wave, 220, 6, 0.7, 44100 }),
                          rowName<ToneRow>);

// ---- Ramps: linear per sample in amplitude and in hertz, from start to end ------------------------

TEST (ToneLayer, RampsAmplitudePerSampleFromStartToEnd)
{
    // A tone at a quarter of the rate from phase 0 reads its amplitude at every odd sample.
    constexpr double rate = 48000, quarter = rate / 4;
    const auto t = timelineOf (
        { segment (0.0, 0.5, { voice (ToneKind::binaural, quarter, 0, 0.0) }),
          segment (0.5, 1.5, { voice (ToneKind::binaural, quarter, 0, 0.0) }, { voice (ToneKind::binaural, quarter, 0, 0.8) }),
          segment (1.5, 2.0, { voice (ToneKind::binaural, quarter, 0, 0.8) }, { voice (ToneKind::binaural, quarter, 0, 0.0) }),
          segment (2.0, 2.5, { voice (ToneKind::binaural, quarter, 0, 0.0) }) });
    const auto out = render (t, rate, 2.5);
    const auto expected = [&] (double n) {
        const auto s = n / rate;
        return s < 0.5 ? 0.0 : s < 1.5 ? 0.8 * (s - 0.5) : s < 2.0 ? 0.8 - 1.6 * (s - 1.5) : 0.0;
    };
    for (size_t n = 1; n < out.left.size(); n += 2)
    {
        ASSERT_NEAR (std::abs (out.left[n]), expected ((double) n), 1e-6) << "sample " << n;
        ASSERT_NEAR (std::abs (out.right[n]), expected ((double) n), 1e-6) << "sample " << n;
    }
    for (size_t n = 0; n < out.left.size(); n += 2)
        ASSERT_NEAR (out.left[n], 0.0f, 1e-6) << "sample " << n;
}

TEST (ToneLayer, SlidesEachEarLinearlyInHertzWithoutJumps)
{
    // 200+10 sliding to 800-20 over [1, 5] s: each ear's mean frequency over a window of a tenth of
    // a second is the line's value at the middle of its crossings.
    constexpr double rate = 44100;
    const auto t
        = timelineOf ({ segment (0.0, 1.0, { voice (ToneKind::binaural, 200, 10, 0.5) }),
                        segment (1.0, 5.0, { voice (ToneKind::binaural, 200, 10, 0.5) }, { voice (ToneKind::binaural, 800, -20, 0.5) }),
                        segment (5.0, 6.0, { voice (ToneKind::binaural, 800, -20, 0.5) }) });
    const auto out = render (t, rate, 6.0);
    const auto ear = [] (double s, int side) {
        const auto f = std::clamp ((s - 1.0) / 4.0, 0.0, 1.0);
        const auto c = 200.0 + 600.0 * f, b = 10.0 - 30.0 * f;
        return side == 0 ? c + b / 2.0 : c - b / 2.0;
    };
    for (const auto s : { 0.5, 1.05, 2.0, 3.0, 4.2, 4.95, 5.5 })
    {
        const auto from = (size_t) ((s - 0.05) * rate), n = (size_t) (0.1 * rate);
        for (int side = 0; side < 2; ++side)
        {
            const auto c = measure::risingCrossings ((side == 0 ? out.left : out.right).data() + from, n, rate);
            EXPECT_NEAR (c.hz, ear ((double) from / rate + (c.first + c.last) / 2.0 / rate, side), 0.02) << s << " s, ear " << side;
        }
    }
    // The phase runs on through the slide's ends: no step larger than the fastest ear's slope.
    const auto largestStep = 0.5 * 2.0 * reference::pi * 810.0 / rate;
    for (size_t n = 1; n < out.left.size(); ++n)
        ASSERT_LE (std::abs (out.left[n] - out.left[n - 1]), largestStep * 1.001) << "sample " << n;
}

TEST (ToneLayer, KeepsThePhaseAcrossSegmentsAndStartsItAgainWhenTheKindChanges)
{
    constexpr double rate = 44100;
    const auto tone = voice (ToneKind::binaural, 250, 8, 0.5);
    // The same voice over two segments is the same samples as over one.
    const auto one = render (timelineOf ({ segment (0.0, 2.0, { tone }) }), rate, 2.0);
    const auto two = render (timelineOf ({ segment (0.0, 0.7, { tone }), segment (0.7, 2.0, { tone }) }), rate, 2.0);
    EXPECT_TRUE (sameBits (one.left, two.left));
    EXPECT_TRUE (sameBits (one.right, two.right));
    // Through another kind, it starts again at phase 0.
    const auto again = render (timelineOf ({ segment (0.0, 0.7, { tone }), segment (0.7, 1.0, { voice (ToneKind::pink, 0, 0, 0.0) }),
                                             segment (1.0, 2.0, { tone }) }),
                               rate, 2.0);
    const auto at = (size_t) rate;
    for (size_t i = 0; i < 100; ++i)
    {
        ASSERT_NEAR (again.left[at + i], 0.5 * std::sin (2.0 * reference::pi * 254.0 * (double) i / rate), 1e-6) << "sample " << i;
        ASSERT_NEAR (again.right[at + i], 0.5 * std::sin (2.0 * reference::pi * 246.0 * (double) i / rate), 1e-6) << "sample " << i;
    }
}

// ---- Noise ---------------------------------------------------------------------------------------

TEST (ToneLayer, PinkHasSBaGensLevelAndSlopeTheSameInBothEars)
{
    constexpr double rate = 44100;
    const auto out = render (timelineOf ({ segment (0.0, 30.0, { voice (ToneKind::pink, 0, 0, 1.0) }) }), rate, 30.0);
    const auto n = out.left.size();
    EXPECT_TRUE (sameBits (out.left, out.right));
    EXPECT_NEAR (measure::rmsDb (out.left.data(), n), -16.24, 0.1);
    EXPECT_LE (measure::peakOf (out.left.data(), n), ToneLayer::Pink::peak());

    // The density's slope, fitted by least squares to the octaves from 50 Hz to 12.8 kHz (whose
    // width doubles each time, 3.01 dB): -3.25 dB per octave; each octave's level in its middle.
    const auto octaves = measure::octavePowersDb (out.left.data(), n, rate, 8192, 50.0, 12800.0);
    const auto count = (double) octaves.size();
    auto sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < octaves.size(); ++i)
    {
        sx += (double) i;
        sy += octaves[i];
        sxx += (double) i * (double) i;
        sxy += (double) i * octaves[i];
    }
    const auto slope = (count * sxy - sx * sy) / (count * sxx - sx * sx) - 10.0 * std::log10 (2.0);
    EXPECT_NEAR (slope, -3.25, 0.25);
    for (size_t i = 1; i + 2 < octaves.size(); ++i)
        EXPECT_NEAR (octaves[i], -26.8, 0.6) << "the octave from " << 50 * (1 << i) << " Hz";
}

TEST (ToneLayer, TwoPinkVoicesAreOneNoise)
{
    constexpr double rate = 44100;
    const auto two
        = render (timelineOf ({ segment (0.0, 2.0, { voice (ToneKind::pink, 0, 0, 0.2), voice (ToneKind::pink, 0, 0, 0.2) }) }), rate, 2.0);
    const auto one = render (timelineOf ({ segment (0.0, 2.0, { voice (ToneKind::pink, 0, 0, 0.4) }) }), rate, 2.0);
    for (size_t i = 0; i < one.left.size(); ++i)
        ASSERT_NEAR (two.left[i], one.left[i], 1e-6) << "sample " << i;
}

TEST (ToneLayer, PinkRunsFromTheSessionsStartWhetherHeardOrNot)
{
    // Pink first heard at 2 s is the noise a session playing it from 0 has there.
    constexpr double rate = 44100;
    const auto late = render (timelineOf ({ segment (0.0, 2.0, { voice (ToneKind::binaural, 200, 4, 0.0) }),
                                            segment (2.0, 3.0, { voice (ToneKind::pink, 0, 0, 0.5) }) }),
                              rate, 3.0);
    const auto always = render (timelineOf ({ segment (0.0, 3.0, { voice (ToneKind::pink, 0, 0, 0.5) }) }), rate, 3.0);
    EXPECT_TRUE (std::equal (late.left.begin() + 2 * (long) rate, late.left.end(), always.left.begin() + 2 * (long) rate));
}

TEST (ToneLayer, PinkJumpsAheadToExactlyTheSampleAReplayReaches)
{
    ToneLayer::Pink run;
    std::vector<float> samples (1 << 21);
    for (auto& s : samples)
        s = run.next();
    for (const std::int64_t at : { 0, 1, 2, 511, 512, 513, 1023, 65535, 65536, 1000001, (1 << 21) - 3 })
    {
        ToneLayer::Pink jumped;
        jumped.jumpTo (at);
        for (std::int64_t i = at; i < std::min<std::int64_t> (at + 1100, (std::int64_t) samples.size()); ++i)
            ASSERT_EQ (jumped.next(), samples[(size_t) i]) << "jumped to " << at << ", sample " << i;
    }
}

struct NoiseRow
{
    const char* name;
    ToneKind kind;
    double rmsDb; // from the rule
};

class ForksNoise : public testing::TestWithParam<NoiseRow>
{};

TEST_P (ForksNoise, HasItsLevelTheSameInBothEars)
{
    const auto& row = GetParam();
    const auto out = render (timelineOf ({ segment (0.0, 20.0, { voice (row.kind, 0, 0, 1.0) }) }), 44100, 20.0);
    EXPECT_TRUE (sameBits (out.left, out.right));
    EXPECT_NEAR (measure::rmsDb (out.left.data(), out.left.size()), row.rmsDb, 0.15);
}

// White: the source, uniform over +-1, RMS 1 / sqrt 3. Brown: y = 0.9 (y + w / 16), whose power is
// 0.81 / 256 / (1 - 0.81) of white's.
INSTANTIATE_TEST_SUITE_P (ToneLayer, ForksNoise,
                          testing::Values (NoiseRow { "white", ToneKind::white, 10.0 * std::log10 (1.0 / 3.0) },
                                           NoiseRow { "brown", ToneKind::brown, 10.0 * std::log10 (1.0 / 3.0 * 0.81 / 256.0 / 0.19) }),
                          rowName<NoiseRow>);

// ---- Spin: the pink noise delayed by 127 -+ d in each ear, d = W rate sin (2 pi R t) ---------------

namespace
{
// The lag (in samples, right behind left when positive) at which the ears agree best, over a window.
int interauralLag (const Stereo& s, size_t from, size_t n)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -260; lag <= 260; ++lag)
    {
        auto sum = 0.0;
        for (size_t i = from; i < from + n; ++i)
            sum += (double) s.left[i] * (double) s.right[(size_t) ((long) i + lag)];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

struct SpinRow
{
    const char* name;
    double widthUs, rateHz, rate;
};

class Spin : public testing::TestWithParam<SpinRow>
{};

TEST_P (Spin, SwingsTheDelayBetweenTheEars)
{
    const auto& row = GetParam();
    const auto out = render (timelineOf ({ segment (0.0, 4.5, { voice (ToneKind::spin, row.widthUs, row.rateHz, 0.5) }) }), row.rate, 4.5);
    const auto swing = std::min (127.0, std::abs (row.widthUs) * 1e-6 * row.rate) * (row.widthUs < 0 ? -1.0 : 1.0);
    // Windows of 20 ms around where the sine stands at +1, 0 and -1.
    for (const auto phase : { 0.25, 0.5, 0.75 })
    {
        const auto centre = (1.0 + phase) / row.rateHz; // one turn in, clear of the ring's silent start
        const auto d = std::floor (swing * std::sin (2.0 * reference::pi * phase));
        const auto window = (size_t) (0.02 * row.rate);
        const auto from = (size_t) (centre * row.rate) - window / 2;
        EXPECT_NEAR (interauralLag (out, from, window), 2.0 * d, 2.0) << "at " << centre << " s";
    }
    // Its level is pink's.
    EXPECT_NEAR (measure::rmsDb (out.left.data() + 44100, out.left.size() - 44100), -16.24 - 6.02, 0.25);
}

INSTANTIATE_TEST_SUITE_P (ToneLayer, Spin,
                          testing::Values (SpinRow { "width_1000us", 1000, 0.5, 44100 }, SpinRow { "negative_width", -600, 0.5, 48000 },
                                           SpinRow { "clamped_at_127_samples", 5000, 0.5, 44100 }),
                          rowName<SpinRow>);

// ---- Bell: a level on 0..4096 that drops by 1 + level / 12 every 1/20 s -----------------------------

struct BellRow
{
    const char* name;
    double amplitude, rate, roughSeconds;
};

class Bell : public testing::TestWithParam<BellRow>
{};

TEST_P (Bell, DecaysInItsStaircase)
{
    const auto& row = GetParam();
    auto t = timelineOf ({ segment (0.0, 0.5, {}), segment (0.5, 6.0, { voice (ToneKind::bell, 441, 0, row.amplitude) }) });
    t.segments[1].strike[0] = true;
    const auto out = render (t, row.rate, 6.0);

    std::vector<int> levels { (int) std::lround (row.amplitude * 4096) };
    while (levels.back() > 0)
        levels.push_back (levels.back() - std::min (levels.back(), 1 + levels.back() / 12));
    const auto step = (size_t) (row.rate / 20), start = (size_t) (0.5 * row.rate);
    const auto steps = levels.size() - 1;
    EXPECT_NEAR ((double) (steps * step) / row.rate, row.roughSeconds, 0.05);

    // Silent before the strike and after the last step; each step's peak its level.
    for (size_t i = 0; i < start; ++i)
        ASSERT_EQ (out.left[i], 0.0f);
    for (size_t i = start + steps * step; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], 0.0f) << "sample " << i;
    for (size_t m = 0; m < steps; m += 7)
        EXPECT_NEAR (measure::peakOf (out.left.data() + start + m * step, step), levels[m] / 4096.0, 2e-3) << "step " << m;
    EXPECT_TRUE (sameBits (out.left, out.right));
    EXPECT_NEAR (measure::zeroCrossingHz (out.left.data() + start, step * 10, row.rate), 441.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P (ToneLayer, Bell,
                          testing::Values (BellRow { "full", 1.0, 44100, 3.65 }, BellRow { "half", 0.5, 44100, 3.25 },
                                           BellRow { "fifth_at_48k", 0.2, 48000, 2.75 }),
                          rowName<BellRow>);

TEST (ToneLayer, ABellStruckAgainKeepsItsPhase)
{
    constexpr double rate = 44100;
    auto t = timelineOf (
        { segment (0.0, 1.0, { voice (ToneKind::bell, 300, 0, 0.5) }), segment (1.0, 2.0, { voice (ToneKind::bell, 300, 0, 0.5) }) });
    t.segments[0].strike[0] = t.segments[1].strike[0] = true;
    const auto out = render (t, rate, 2.0);
    // The second strike restores the level; the sine goes on where it was.
    const auto n = (long) rate;
    EXPECT_NEAR (out.left[(size_t) n], 0.5 * std::sin (2.0 * reference::pi * 300.0 * (double) n / rate), 1e-5);
    EXPECT_NEAR (out.left[(size_t) n + 7], 0.5 * std::sin (2.0 * reference::pi * 300.0 * (double) (n + 7) / rate), 1e-5);
}

// ---- Isochronic: the carrier in both ears, open while a sine at P is above 0.3 of its peak ---------

TEST (ToneLayer, IsochronicGateOpensFortyPercentOfEachPulse)
{
    constexpr double rate = 44100;
    const auto out = render (timelineOf ({ segment (0.0, 10.0, { voice (ToneKind::isochronic, 1000, 4, 0.5) }) }), rate, 10.0);
    EXPECT_TRUE (sameBits (out.left, out.right));
    const auto open = std::count_if (out.left.begin(), out.left.end(), [] (float x) { return std::abs (x) > 0.0f; });
    const auto duty = (reference::pi - 2.0 * std::asin (0.3)) / (2.0 * reference::pi);
    EXPECT_NEAR ((double) open / (double) out.left.size(), duty, 0.003);
    EXPECT_NEAR (measure::peakOf (out.left.data(), out.left.size()), 0.5, 1e-3);
    // Open first a quarter of a pulse, less the 0.3's arcsine, after the start.
    const auto firstOpen
        = (size_t) (std::find_if (out.left.begin(), out.left.end(), [] (float x) { return std::abs (x) > 0.0f; }) - out.left.begin());
    EXPECT_NEAR ((double) firstOpen / rate, std::asin (0.3) / (2.0 * reference::pi * 4.0), 2.0 / rate);
}

// ---- Waves: the lower ear reads its cycle backwards ------------------------------------------------

TEST (ToneLayer, WaveReadsItsLowerEarBackwards)
{
    // 441 Hz at 44.1 kHz is 100 samples a cycle; a beat too small to move the ears apart in a few
    // cycles makes the right ear the lower one, and so the left ear's cycle reversed.
    constexpr double rate = 44100;
    auto t = timelineOf ({ segment (0.0, 0.1, { voice (ToneKind::wave, 441, 1e-6, 1.0, 0) }) });
    t.waves.push_back ({ 0, { 0.0, 5.0, 1.0, 0.0, 0.0, 0.0 } });
    const auto out = render (t, rate, 0.1);
    EXPECT_NEAR (measure::peakOf (out.left.data(), 400), 1.0, 0.02);
    for (size_t n = 1; n < 400; ++n)
        ASSERT_NEAR (out.right[n], out.left[(400 - n) % 100], 1e-4) << "sample " << n;
    // Not the sine: the waveform's own shape.
    EXPECT_GT (std::abs (out.left[10] - std::sin (2.0 * reference::pi * 0.1)), 0.05);
}

// ---- The soundtrack's share ------------------------------------------------------------------------

TEST (ToneLayer, MixPlaysTheMusicAtItsAmplitudeOnlyWhenItFollowsTheTimeline)
{
    const auto music = musicOf (44100);
    auto t = timelineOf ({ segment (0.0, 1.0, { voice (ToneKind::mix, 0, 0, 0.25) }) });
    for (const bool follows : { false, true })
    {
        t.mixFollowsTimeline = follows;
        ToneLayer layer (t, 44100);
        const auto out = render (layer, 44100, 0, 512, &music);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], follows ? (float) (0.25 * music.left[i]) : 0.0f);
            ASSERT_EQ (out.right[i], follows ? (float) (0.25 * music.right[i]) : 0.0f);
        }
    }
}

// ---- Silence, the fit, the peak ------------------------------------------------------------------

TEST (ToneLayer, SilenceIsExactlyZero)
{
    constexpr double rate = 44100;
    auto t = timelineOf (
        { segment (0.0, 1.0,
                   { voice (ToneKind::binaural, 200, 10, 0.5), voice (ToneKind::pink, 0, 0, 0.3), voice (ToneKind::spin, 500, 1, 0.2) },
                   { voice (ToneKind::binaural, 200, 10, 0.0), voice (ToneKind::pink, 0, 0, 0.0), voice (ToneKind::spin, 500, 1, 0.0) }),
          segment (
              1.0, 2.0,
              { voice (ToneKind::binaural, 300, 10, 0.0), voice (ToneKind::pink, 0, 0, 0.0), voice (ToneKind::isochronic, 300, 4, 0.0) }),
          segment (2.0, 3.0, {}) });
    const auto out = render (t, rate, 4.0);
    for (size_t i = (size_t) rate; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << "sample " << i;
        ASSERT_EQ (out.right[i], 0.0f) << "sample " << i;
    }
    EXPECT_NE (out.left[(size_t) rate - 2], 0.0f); // the fade's last samples still sound
}

TEST (ToneLayer, ScalesATonesetPastFullScaleDownToFit)
{
    constexpr double rate = 44100;
    const auto t = timelineOf ({ segment (0.0, 2.0, { voice (ToneKind::binaural, 200, 0, 0.6), voice (ToneKind::binaural, 200, 0, 0.6) }),
                                 segment (2.0, 4.0, { voice (ToneKind::binaural, 200, 0, 0.4) }) });
    ToneLayer layer (t, rate);
    EXPECT_NEAR (layer.fitGain(), 1.0 / 1.2, 1e-12);
    EXPECT_NEAR (layer.fitTime(), 0.0, 1e-12);
    EXPECT_NEAR (layer.largestPeak(), 1.0, 1e-12);
    const auto out = render (layer, (std::int64_t) (4 * rate));
    EXPECT_LE (measure::peakOf (out.left.data(), out.left.size()), 1.0);
    EXPECT_GT (measure::peakOf (out.left.data(), 2 * (size_t) rate), 0.999); // one tone twice: 1.2 scaled to 1
    EXPECT_NEAR (measure::peakOf (out.left.data() + 2 * (size_t) rate, 2 * (size_t) rate), 0.4, 1e-3); // a set that fits is left alone
}

struct PeakRow
{
    const char* name;
    std::vector<ToneVoice> voices;
    bool mixFollows;
    double expected;
};

class LargestPeak : public testing::TestWithParam<PeakRow>
{};

TEST_P (LargestPeak, AddsEachVoicesBound)
{
    const auto& row = GetParam();
    auto t = timelineOf ({ segment (0.0, 5.0, row.voices), segment (5.0, 6.0, {}) });
    t.segments[0].strike.fill (true);
    t.mixFollowsTimeline = row.mixFollows;
    EXPECT_NEAR (ToneLayer (t, 44100).largestPeak(), row.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (
    ToneLayer, LargestPeak,
    testing::Values (
        PeakRow { "tones_add", { voice (ToneKind::binaural, 200, 4, 0.3), voice (ToneKind::isochronic, 300, 4, 0.2) }, false, 0.5 },
        // pink's ten draws of at most 65535 x 3276, >> 12, on 2^19
        PeakRow { "pink_at_its_bound", { voice (ToneKind::pink, 0, 0, 0.5) }, false, 0.5 * (10 * 65535 * 3276 >> 12) / 524288.0 },
        PeakRow { "brown_at_its_bound", { voice (ToneKind::brown, 0, 0, 0.8) }, false, 0.8 * 0.9 / 16 / 0.1 * 65538.0 / 65535.0 },
        PeakRow { "bell_at_its_strike", { voice (ToneKind::bell, 500, 0, 0.25), voice (ToneKind::binaural, 100, 0, 0.5) }, false, 0.75 },
        PeakRow { "music_at_its_bound", { voice (ToneKind::mix, 0, 0, 0.5) }, true, 0.5 * 1.5 }),
    rowName<PeakRow>);

TEST (ToneLayer, StaysFiniteAndUnderFullScaleWhateverTheNumbers)
{
    // What a reader should never pass on, passed on: the layer plays what it can and stays in range.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto t = timelineOf (
        { segment (
              -5.0, 1.0,
              { voice (ToneKind::binaural, nan, 10, 0.5), voice (ToneKind::binaural, 200, inf, 0.5), voice (ToneKind::pink, 0, 0, inf) }),
          segment (1.0, 0.5, { voice (ToneKind::binaural, 1e300, -1e300, 0.2) }),
          segment (1.0, 2.0,
                   { voice (ToneKind::wave, 200, 4, 0.5, 7), voice (ToneKind::spin, 1e9, nan, 0.3), voice (ToneKind::bell, 300, 0, 1e9) }),
          segment (nan, inf, { voice (ToneKind::isochronic, -300, -4, -0.5) }) });
    t.segments[2].strike[2] = true;
    ToneLayer layer (t, 44100);
    EXPECT_LE (layer.largestPeak(), 1.0 + 1e-9);
    const auto out = render (layer, 3 * 44100);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
        ASSERT_LE (std::abs (out.left[i]), 1.0f) << "sample " << i;
        ASSERT_LE (std::abs (out.right[i]), 1.0f) << "sample " << i;
    }
}

// ---- The stream: however it is cut, wherever it starts, never allocating ---------------------------

TEST (ToneLayer, GivesTheSameSamplesHoweverTheStreamIsCut)
{
    const auto t = everything();
    constexpr std::int64_t samples = 4 * 44100;
    const auto music = musicOf (samples);
    ToneLayer whole (t, 44100);
    const auto reference = render (whole, samples, 0, (int) samples, &music);
    EXPECT_GT (measure::peakOf (reference.left.data(), reference.left.size()), 0.1);
    for (const int block : { 1, 7, 64, 1023, 1024, 1025, 4097 })
    {
        ToneLayer cut (t, 44100);
        const auto out = render (cut, samples, 0, block, &music);
        EXPECT_TRUE (sameBits (out.left, reference.left)) << "blocks of " << block;
        EXPECT_TRUE (sameBits (out.right, reference.right)) << "blocks of " << block;
    }
}

TEST (ToneLayer, StartsPartWayWithTheSamplesARunFromZeroHasThere)
{
    const auto t = everything();
    constexpr std::int64_t samples = 4 * 44100;
    const auto music = musicOf (samples);
    ToneLayer whole (t, 44100);
    const auto reference = render (whole, samples, 0, 333, &music);
    // Inside the first bell's ring, at a slide's start, in the middle of one, where kinds change, and
    // in the hold past the end.
    for (const std::int64_t at : { std::int64_t (1), std::int64_t (255), std::int64_t (30000), std::int64_t (66150), std::int64_t (100001),
                                   std::int64_t (143325), std::int64_t (143326), std::int64_t (170000) })
    {
        ToneLayer started (t, 44100);
        Stereo tail { std::vector<float> (music.left.begin() + at, music.left.end()),
                      std::vector<float> (music.right.begin() + at, music.right.end()) };
        const auto out = render (started, samples - at, at, 500, &tail);
        EXPECT_TRUE (sameBits (reference.left, out.left, (size_t) at)) << "from " << at;
        EXPECT_TRUE (sameBits (reference.right, out.right, (size_t) at)) << "from " << at;
    }
}

TEST (ToneLayer, NeverAllocatesLocksOrTouchesFilesWhileAdding)
{
    const auto t = everything();
    ToneLayer layer (t, 44100);
    const auto music = musicOf (4096);
    std::vector<float> left (4096), right (4096);
    realtime::takeCounts();
    realtime::enterAudioThread();
    for (int i = 0; i < 50; ++i)
        layer.add (left.data(), right.data(), 4096, music.left.data(), music.right.data());
    realtime::leaveAudioThread();
    const auto counts = realtime::takeCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.blockingCalls, 0);
    EXPECT_EQ (counts.fileCalls, 0);
}
