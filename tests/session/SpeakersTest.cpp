// The speakers modes on one voice's two channels: headphones leave them alone to the bit; monaural puts
// both tones in both ears at half amplitude; isochronic puts the left ear's tone in both, pulsed at the
// beat, without a click, and with a pulse that runs on through block boundaries and changes of the beat.
#include "session/Speakers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace session;

namespace
{
constexpr double rate = 48000.0, twoPi = 2.0 * juce::MathConstants<double>::pi;

std::vector<float> sine (double hz, double amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (twoPi * hz * i / rate));
    return x;
}

// The amplitude of the `hz` component of x, over a whole number of its cycles (Goertzel's sum).
double amplitudeAt (const std::vector<float>& x, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos (twoPi * hz * (double) i / rate);
        im += x[i] * std::sin (twoPi * hz * (double) i / rate);
    }
    return 2.0 * std::hypot (re, im) / (double) x.size();
}

double largestStep (const std::vector<float>& x)
{
    double most = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        most = std::max (most, (double) std::abs (x[i] - x[i - 1]));
    return most;
}

// The largest change of the pulse's gain between samples: the steepest point of an edge.
double steepestPulse (double beatHz) { return juce::MathConstants<double>::halfPi * beatHz / (SpeakerFeed::edge * rate); }

// Feeds `left` and `right` through one feed in calls of the given sizes (repeated), each at its beat.
void feed (SpeakerFeed& f, std::vector<float>& left, std::vector<float>& right, const std::vector<int>& sizes,
           const std::vector<double>& beats)
{
    size_t call = 0;
    for (size_t done = 0; done < left.size(); ++call)
    {
        const auto n = std::min ((size_t) sizes[call % sizes.size()], left.size() - done);
        f.apply (left.data() + done, right.data() + done, (int) n, beats[call % beats.size()]);
        done += n;
    }
}
} // namespace

TEST (Speakers, WordsNameTheModes)
{
    EXPECT_EQ (speakersNamed ("headphones"), Speakers::headphones);
    EXPECT_EQ (speakersNamed ("monaural"), Speakers::monaural);
    EXPECT_EQ (speakersNamed ("isochronic"), Speakers::isochronic);
    for (const auto* wrong : { "", "Monaural", "mono", "isochronic " })
        EXPECT_FALSE (speakersNamed (wrong).has_value()) << wrong;
}

TEST (Speakers, HeadphonesLeaveTheEarsBitForBit)
{
    juce::Random random (7);
    std::vector<float> left (4096), right (4096);
    for (auto* channel : { &left, &right })
        for (auto& s : *channel)
            s = random.nextFloat() * 2.0f - 1.0f;
    left[5] = std::numeric_limits<float>::denorm_min();
    const auto l = left, r = right;
    SpeakerFeed f (Speakers::headphones, rate);
    feed (f, left, right, { 100, 3000 }, { 10.0 });
    EXPECT_EQ (std::memcmp (l.data(), left.data(), l.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (r.data(), right.data(), r.size() * sizeof (float)), 0);
}

// A second of 200 Hz left and 210 Hz right, each of amplitude 0.5: both ears hold both at 0.25 (-6 dB),
// and the sum peaks at the voice's level, not above it.
TEST (Speakers, MonauralPutsBothTonesInBothEarsAtHalfAmplitude)
{
    constexpr double amplitude = 0.5;
    auto left = sine (200.0, amplitude, (int) rate), right = sine (210.0, amplitude, (int) rate);
    SpeakerFeed f (Speakers::monaural, rate);
    feed (f, left, right, { 512, 77 }, { 10.0 });

    EXPECT_EQ (std::memcmp (left.data(), right.data(), left.size() * sizeof (float)), 0) << "the ears differ";
    for (const auto hz : { 200.0, 210.0 })
        EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (left, hz) / amplitude), -6.02, 0.01) << hz << " Hz";
    // Nothing else: the two tones hold all the energy.
    EXPECT_LT (amplitudeAt (left, 205.0), 0.002);
    double peak = 0.0;
    for (const auto s : left)
        peak = std::max (peak, (double) std::abs (s));
    EXPECT_LE (peak, amplitude + 1.0e-6);
    EXPECT_GT (peak, amplitude * 0.999);
}

// The pulse on its own, on a steady left channel: each ear gets it, on for half of each cycle, off
// for the other half, counted once per cycle at the beat, whatever the beat across the range.
TEST (Speakers, IsochronicPulsesBothEarsAtTheBeat)
{
    for (const auto beat : { 0.5, 6.0, 10.3, 40.0 })
    {
        SCOPED_TRACE (beat);
        const int n = (int) (20.0 * rate);
        std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, -0.3f);
        SpeakerFeed f (Speakers::isochronic, rate);
        feed (f, left, right, { 480 }, { beat });
        ASSERT_EQ (std::memcmp (left.data(), right.data(), left.size() * sizeof (float)), 0) << "the ears differ";

        // Rising through half gain, once per cycle: the envelope's rate, measured.
        std::vector<double> rises;
        int on = 0, between = 0;
        for (int i = 1; i < n; ++i)
        {
            const double a = left[(size_t) i - 1], b = left[(size_t) i];
            if (a < 0.5 && b >= 0.5)
                rises.push_back (i - 1 + (0.5 - a) / (b - a));
            on += b >= 0.5;
            between += b > 0.0f && b < 1.0f;
        }
        ASSERT_GE (rises.size(), 9u);
        const auto measured = (double) (rises.size() - 1) * rate / (rises.back() - rises.front());
        EXPECT_NEAR (measured, beat, beat * 1.0e-4);
        EXPECT_NEAR ((double) on / n, 0.5, 0.01);
        // Both edges take about a tenth of the cycle each.
        EXPECT_NEAR ((double) between / n, 2.0 * SpeakerFeed::edge, 0.01);
        EXPECT_GE (*std::min_element (left.begin(), left.end()), 0.0f);
        EXPECT_LE (*std::max_element (left.begin(), left.end()), 1.0f);
    }
}

// On a tone, the pulse adds no step beyond the tone's own slope plus the steepest part of an edge: a
// pulse switched on and off would jump by the tone's whole amplitude.
TEST (Speakers, IsochronicPulsesWithoutAClick)
{
    for (const auto& [tone, beat] : { std::pair { 200.0, 40.0 }, { 100.0, 40.0 }, { 1000.0, 6.0 } })
    {
        SCOPED_TRACE (juce::String (tone) + " Hz pulsed at " + juce::String (beat));
        constexpr double amplitude = 0.5;
        auto left = sine (tone, amplitude, (int) rate), right = sine (tone + beat, amplitude, (int) rate);
        SpeakerFeed f (Speakers::isochronic, rate);
        feed (f, left, right, { 256 }, { beat });
        const auto toneSlope = amplitude * twoPi * tone / rate;
        EXPECT_LE (largestStep (left), toneSlope + amplitude * steepestPulse (beat) + 1.0e-6);
    }
}

// The pulse runs on through calls of any size, bit for bit as in one call; and where the beat changes
// between calls (a glide moves once per block), its gain moves on from where it was, never jumping.
TEST (Speakers, ThePulseRunsOnAcrossCallsAndChangesOfTheBeat)
{
    const int n = (int) (5.0 * rate);
    std::vector<float> whole ((size_t) n, 1.0f), cut (whole), scratch (whole);
    SpeakerFeed one (Speakers::isochronic, rate), many (Speakers::isochronic, rate);
    feed (one, whole, scratch, { n }, { 12.5 });
    feed (many, cut, scratch, { 1, 511, 64, 4096, 333 }, { 12.5 });
    EXPECT_EQ (std::memcmp (whole.data(), cut.data(), whole.size() * sizeof (float)), 0);

    // The beat changes at every call, among the whole range, and glides up and down at block pace.
    std::vector<double> beats;
    for (int i = 0; i < 60; ++i)
        beats.push_back (i % 7 == 0 ? 0.5 : 40.0 * std::abs (std::sin (i * 0.37)) + 0.5);
    std::vector<float> changing ((size_t) n, 1.0f);
    SpeakerFeed f (Speakers::isochronic, rate);
    feed (f, changing, scratch, { 480, 37, 1200 }, beats);
    EXPECT_LE (largestStep (changing), steepestPulse (40.5) + 1.0e-6);
}

// A plug-in without a beat (NaN) leaves the ears as they were, and the pulse where it stood.
TEST (Speakers, IsochronicWithoutABeatPassesTheVoiceThrough)
{
    auto left = sine (200.0, 0.5, 1000), right = sine (210.0, 0.5, 1000);
    const auto l = left, r = right;
    SpeakerFeed f (Speakers::isochronic, rate);
    f.apply (left.data(), right.data(), 1000, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (std::memcmp (l.data(), left.data(), l.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (r.data(), right.data(), r.size() * sizeof (float)), 0);
    EXPECT_EQ (f.phase(), 0.0);
}
