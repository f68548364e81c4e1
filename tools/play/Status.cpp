/*
 * Turns a playing session's position and sound into one line of text. The caller fills a Status,
 * letting showTones replace tone, beat and level where voices play and clockAt supply the time of
 * day, then statusLine formats it. NaN marks a missing value: tone, beat and level then print as a
 * dash, and the time of day is left out.
 */
#include "play/Status.h"

#include "../../Source/Instrument.h"

#include <cmath>
#include <limits>

namespace play
{
namespace
{
juce::String clock (double seconds)
{
    // Rounds down and counts negatives as zero: 3725.9 gives 1:02:05, 59.9 gives 0:59.
    const auto whole = (juce::int64) std::floor (juce::jmax (0.0, seconds));
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    return (h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m)) + ":"
        + juce::String (s).paddedLeft ('0', 2);
}

juce::String value (double v, int decimals, const char* unit)
{
    return std::isnan (v) ? juce::String ("-") : juce::String (v, decimals) + " " + unit;
}
} // namespace

juce::String timeOfDay (double seconds)
{
    const auto whole = (juce::int64) std::floor (seconds);
    return juce::String (whole / 3600).paddedLeft ('0', 2) + ":" + juce::String ((whole / 60) % 60).paddedLeft ('0', 2) + ":"
        + juce::String (whole % 60).paddedLeft ('0', 2);
}

void showTones (Status& s, const session::ToneTimeline& timeline, double seconds)
{
    using session::ToneKind;
    // Cleared first, so values from an earlier voice don't linger when no slot qualifies.
    s.tone = s.beat = s.levelDb = std::numeric_limits<double>::quiet_NaN();
    for (int slot = 0; slot < session::maxToneSlots; ++slot)
    {
        const auto v = session::toneAt (timeline, slot, seconds);
        if ((v.kind == ToneKind::binaural || v.kind == ToneKind::isochronic || v.kind == ToneKind::wave) && v.amplitude > 0.0)
        {
            s.tone = v.carrier;
            s.beat = std::abs (v.beat);
            // The amplitude check above keeps the logarithm finite; 0.5 gives about -6.0 dB.
            s.levelDb = 20.0 * std::log10 (v.amplitude);
            return;
        }
    }
}

double clockAt (double startClock, double seconds)
{
    if (! std::isfinite (startClock))
        return std::numeric_limits<double>::quiet_NaN();
    // fmod keeps the sign of its dividend, so a negative remainder needs a day added: 86390 + 20
    // gives 10, while -10 gives 86390.
    const auto t = std::fmod (startClock + seconds, 86400.0);
    return t < 0.0 ? t + 86400.0 : t;
}

juce::String statusLine (const Status& s, int width)
{
    auto text = clock (s.elapsed) + " / " + clock (s.total);
    if (s.looping)
        text << " (pass " << (s.pass + 1) << ")";
    if (std::isfinite (s.clock))
        text << "  at " << timeOfDay (s.clock);
    text << "  tone " << value (s.tone, 1, "Hz") << "  beat " << value (s.beat, 1, "Hz");
    if (! std::isnan (s.beat))
        text << " " << instrument::bandNameOf (s.beat);
    text << "  " << value (s.levelDb, 1, "dB");

    // The bar takes what room is left, if there is enough for it to show anything.
    const auto room = width - 1 - text.length() - 4;
    if (room >= 5)
    {
        const auto bar = juce::jmin (room, 40);
        // Rounded down and clamped to the bar: 90 of 600 seconds fills 6 of 40 places.
        const auto done = s.total > 0.0 ? juce::jlimit (0, bar, (int) std::floor (bar * s.elapsed / s.total)) : 0;
        text << "  [" << juce::String::repeatedString ("#", done) << juce::String::repeatedString ("-", bar - done) << "]";
    }
    return text.substring (0, juce::jmax (0, width - 1));
}
} // namespace play
