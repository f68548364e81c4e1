// The shapes of a glide, worked out here from their definitions: a straight line, a constant ratio
// per second, and a raised cosine between the two ends.
#include "session/Glide.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace session;

namespace
{
struct GlideRow
{
    GlideShape shape;
    double from, to, progress, expected;
};
} // namespace

TEST (Glide, EachShapeGivesItsValueOnTheWay)
{
    const auto pi = juce::MathConstants<double>::pi;
    const GlideRow rows[] {
        // 4 Hz to 16 Hz: straight through 10 at the middle; by a constant ratio through their geometric
        // mean, 8, and at the quarter through 4 * 4^(1/4); S-shaped through the middle as well, but
        // at the quarter only (1 - cos 45°) / 2 of the way.
        { GlideShape::straight, 4.0, 16.0, 0.5, 10.0 },
        { GlideShape::straight, 4.0, 16.0, 0.25, 7.0 },
        { GlideShape::exponential, 4.0, 16.0, 0.5, 8.0 },
        { GlideShape::exponential, 4.0, 16.0, 0.25, 4.0 * std::sqrt (2.0) },
        { GlideShape::sCurve, 4.0, 16.0, 0.5, 10.0 },
        { GlideShape::sCurve, 4.0, 16.0, 0.25, 4.0 + 12.0 * (1.0 - std::cos (pi / 4.0)) / 2.0 },
        // Downwards, and below 0: a ratio holds between two negative ends as well.
        { GlideShape::exponential, 300.0, 75.0, 0.5, 150.0 },
        { GlideShape::exponential, -40.0, -10.0, 0.25, -40.0 * std::pow (0.25, 0.25) },
        { GlideShape::sCurve, 300.0, 100.0, 0.75, 300.0 - 200.0 * (1.0 + std::cos (pi / 4.0)) / 2.0 },
        // The ends themselves, and a glide to where it already is.
        { GlideShape::exponential, 4.0, 16.0, 0.0, 4.0 },
        { GlideShape::sCurve, 4.0, 16.0, 1.0, 16.0 },
        { GlideShape::exponential, 6.0, 6.0, 0.3, 6.0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (wordOf (r.shape)) + " from " + juce::String (r.from) + " to " + juce::String (r.to) + " at "
                      + juce::String (r.progress));
        EXPECT_NEAR (glideValue (r.shape, r.from, r.to, r.progress), r.expected, 1.0e-12 * std::abs (r.expected));
    }
}

// A constant ratio per second: over any two stretches of equal length the value grows by one factor.
TEST (Glide, AnExponentialGlideKeepsOneRatioPerStretch)
{
    const auto ratio = glideValue (GlideShape::exponential, 20.0, 5.0, 0.1) / 20.0;
    for (int i = 1; i < 10; ++i)
        EXPECT_NEAR (glideValue (GlideShape::exponential, 20.0, 5.0, (i + 1) / 10.0)
                         / glideValue (GlideShape::exponential, 20.0, 5.0, i / 10.0),
                     ratio, 1.0e-12);
}

TEST (Glide, ARatioNeedsBothEndsOfOneSign)
{
    EXPECT_TRUE (canGlideExponentially (0.5, 40.0));
    EXPECT_TRUE (canGlideExponentially (-60.0, -6.0));
    for (const auto& [from, to] : { std::pair { 0.0, 10.0 }, { 10.0, 0.0 }, { -6.0, 6.0 }, { 0.0, 0.0 } })
        EXPECT_FALSE (canGlideExponentially (from, to)) << from << " to " << to;
}

TEST (Glide, WordsNameTheShapes)
{
    for (const auto& w : glideShapeWords)
    {
        EXPECT_EQ (glideShapeNamed (w.word), w.value);
        EXPECT_STREQ (wordOf (w.value), w.word);
    }
    for (const auto* wrong : { "", "Exp", "exponential", "s", "linear" })
        EXPECT_FALSE (glideShapeNamed (wrong).has_value()) << wrong;
}
