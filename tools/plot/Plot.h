// A picture of a session (--plot): the beat over the bands the plug-in's window names, the tone and
// the level with its fades, over the session's length; after a render, what was measured in the file
// over them. One drawing, put into a PNG or an SVG by the one painter of Canvas.h.
#pragma once

#include "plot/Canvas.h"
#include "core/Failure.h"
#include "../../Source/Instrument.h"

#include <array>
#include <functional>
#include <limits>
#include <vector>

namespace audio
{
struct Measurement;
}

namespace session
{
class Engine;
struct Fades;
struct Score;

// The plan at a moment: the levels include the fades (minus infinity at silence).
struct PlanValues
{
    PlanValues() = default;
    PlanValues (double toneIn, double beatIn, double levelIn) : tone (toneIn), beat (beatIn), levelDb (levelIn) {}

    double tone = 0.0, beat = 0.0, levelDb = 0.0;
    // The further voices' and the tone voices', in the order of SessionPlan::voices: a tone voice's
    // carrier and beat (NaN for noise and the soundtrack), and its level.
    std::vector<double> voiceTones, voiceBeats, voiceLevels;
    double noiseDb = std::numeric_limits<double>::quiet_NaN(); // the noise bed's RMS level; NaN without one
    double mixDb = std::numeric_limits<double>::quiet_NaN(); // the music's gain; NaN without music
};

struct SessionPlan
{
    juce::String title;
    double seconds = 0.0;
    std::function<PlanValues (double seconds)> at;
    juce::StringArray voices; // the further voices' names, then the tone voices' (SessionPlan::tones of them)
    int tones = 0;
    bool noise = false, mix = false;
    bool instrument = true; // the first voice plays (a session of tone voices alone leaves it out)
};

// One window measured in the written file, at its centre; 0 (frequencies) or minus infinity (level)
// where nothing could be measured.
struct MeasuredPoint
{
    double seconds = 0.0, tone = 0.0, beat = 0.0, levelDb = 0.0;
};

// The bands of the beat as the window names them, each from its lower edge to the next one's, and
// the shade the picture gives each.
struct Band
{
    double from, to;
    const char* name;
    juce::uint32 shade;
};
inline constexpr juce::uint32 bandShades[] { 0xffdfe7f5, 0xffe7e0f4, 0xffdcefe2, 0xfffaf0d7, 0xfff7e0dc };
static_assert (std::size (bandShades) == instrument::bands.size());
inline constexpr auto beatBands = [] {
    std::array<Band, instrument::bands.size()> out {};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = { instrument::bands[i].fromHz, i + 1 < out.size() ? instrument::bands[i + 1].fromHz : 1000.0, instrument::bands[i].name,
                   bandShades[i] };
    return out;
}();

// Where everything falls in the picture; the tests find the lines through the same mapping.
struct PlotLayout
{
    static constexpr int width = 960, height = 680;
    static constexpr float left = 78.0f, right = 938.0f;

    struct Axis
    {
        juce::String title;
        float top, bottom; // pixels
        double low, high, step; // values at the bottom and top, and between labels
        float y (double value) const { return bottom - (float) ((value - low) / (high - low)) * (bottom - top); }
    };

    explicit PlotLayout (const SessionPlan&);

    float x (double seconds) const { return left + (float) (seconds / length) * (right - left); }
    double secondsAt (float px) const { return (double) (px - left) / (right - left) * length; }

    double length; // seconds
    Axis beat, tone, level;

    static constexpr juce::uint32 beatColour = 0xff1d4f9c, toneColour = 0xffb4541e, levelColour = 0xff2c7a4b, measuredColour = 0xffd21f3c,
                                  background = 0xfffcfcfa, noiseColour = 0xff8a8f99, mixColour = 0xff7b4a2a;
    // The further voices' beats and levels, in turn; apart from the instrument's lines and the bands' shades.
    static constexpr juce::uint32 voiceColours[] { 0xffc2307a, 0xff0f8b8d, 0xff8a5cd0, 0xffd08a00, 0xff5a8f1c, 0xff4a6fe3 };
    static juce::uint32 voiceColour (int voice) { return voiceColours[(size_t) voice % std::size (voiceColours)]; }
};

canvas::Picture drawPlot (const SessionPlan&, const std::vector<MeasuredPoint>& = {});

// Fails before any work with a usage error for a name that is neither .png nor .svg (whether it may
// be written is checkReplaceable's).
void checkPlotFile (const juce::File&);
// PNG or SVG by the file's extension, written as a Replacement.
void writePlot (const juce::File&, const SessionPlan&, const std::vector<MeasuredPoint>& = {});

// The plan of a session as its blocks and fades play it, at the given sample rate.
SessionPlan planOf (const Score&, const juce::String& title, const Engine&, const Fades&, double rate);
// Every measured window: the tone and beat at each stretch's start and end, as the report lists them.
std::vector<MeasuredPoint> measuredPoints (const audio::Measurement&);
} // namespace session
