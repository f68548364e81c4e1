// The shapes a glide (--glide) may take between its two ends, and the value each gives on the way.
#pragma once

#include "core/Words.h"
#include "session/Fades.h"

#include <cmath>
#include <optional>

namespace session
{
enum class GlideShape
{
    straight, // the same step every second
    exponential, // the same ratio every second, as pitch and beat rates are heard
    sCurve // raised cosine: leaves its start and reaches its end without a bend
};

// The word that picks each shape, written before the glide's time: "exp@8:00".
inline constexpr Word<GlideShape> glideShapeWords[] { { GlideShape::straight, "straight" },
                                                      { GlideShape::exponential, "exp" },
                                                      { GlideShape::sCurve, "s-curve" } };

inline std::optional<GlideShape> glideShapeNamed (const juce::String& word) { return valueNamed (glideShapeWords, word); }
inline const char* wordOf (GlideShape shape) { return wordFor (glideShapeWords, shape); }

// A ratio only exists between two values of one sign, neither of them 0.
inline bool canGlideExponentially (double from, double to) { return from * to > 0.0; }

// The value `progress` (0 at the start, 1 at the end) of the way from `from` to `to`.
inline double glideValue (GlideShape shape, double from, double to, double progress)
{
    switch (shape)
    {
        case GlideShape::exponential: return from * std::pow (to / from, progress);
        case GlideShape::sCurve: return from + (to - from) * raisedCosine (progress);
        case GlideShape::straight: break;
    }
    return from + (to - from) * progress;
}
} // namespace session
