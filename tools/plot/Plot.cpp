/*
 * Turns a session into three panels of curves over time (beat, tone and level) and writes them as
 * a PNG or SVG. planOf wraps the engine, the fades and the tone timeline in one function of time;
 * PlotLayout samples that function to choose the axes, and Drawing asks it again for each pixel
 * column and appends marks in painting order. Measured windows, turned into points by
 * measuredPoints, go on top as dots. Throughout, NaN means no value and breaks a line, while minus
 * infinity means silence and is still drawn. A plan borrows the engine and the score's timeline,
 * so both must outlive it.
 */
#include "plot/Plot.h"

#include "core/Numbers.h"
#include "core/SafeReplace.h"

#include "session/Engine.h"
#include "session/Fades.h"
#include "session/Layers.h"
#include "audio/Meter.h"
#include "session/Score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace session
{
namespace
{
// The two are not interchangeable: drawLine clamps minus infinity to just below the panel, but
// ends the line at a NaN.
constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

// Evenly spaced samples of the plan, for the axes' ranges.
std::vector<PlanValues> sampled (const SessionPlan& plan, int n = 1000)
{
    // The loop runs to n inclusive, so both the start and the end of the session are sampled: 1001
    // values for the default n.
    std::vector<PlanValues> values;
    for (int i = 0; i <= n; ++i)
        values.push_back (plan.at (plan.seconds * i / n));
    return values;
}

// Returns the smallest step from the list that cuts the range into at most `most` intervals. For a
// range of 40 and at most 8, steps 1 and 2 give 40 and 20 intervals, and 5 gives exactly 8, so the
// step is 5.
double niceStep (double range, int most)
{
    for (const auto step : { 1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0 })
        if (range / step <= most)
            return step;
    return 500.0;
}

constexpr canvas::Argb ink = 0xff30343b, faint = 0xff6b7080, grid = 0x1a000000, frameColour = 0xffb8bcc4;

float widthOf (const juce::String& text, float size, bool bold) { return canvas::textWidth (text.toStdString(), size, bold); }

// Collects the marks of one picture. It holds the plan and the measured points by reference, so it
// may not outlive them; drawPlot uses it as a temporary within one expression. `picture` takes its
// title from `plan`, which therefore has to be declared before it.
struct Drawing
{
    const SessionPlan& plan;
    const std::vector<MeasuredPoint>& measured;
    const PlotLayout layout;
    canvas::Picture picture { PlotLayout::width, PlotLayout::height, plan.title.toStdString(), {} };

    void add (canvas::Mark mark) { picture.marks.push_back (std::move (mark)); }
    void text (const juce::String& t, canvas::Point at, float size, bool bold, int align, canvas::Argb colour, bool turned = false)
    {
        add (canvas::Text { t.toStdString(), at, size, bold, align, colour, turned });
    }

    using Value = std::function<double (const PlanValues&)>;
    static double beatOf (const PlanValues& v) { return v.beat; }
    static double toneOf (const PlanValues& v) { return v.tone; }
    static double levelOf (const PlanValues& v) { return v.levelDb; }
    static double noiseOf (const PlanValues& v) { return v.noiseDb; }
    static double mixOf (const PlanValues& v) { return v.mixDb; }

    // The plan at each pixel column, worked out once for every line drawn through it.
    std::vector<PlanValues> columns {};
    // Valid only after draw() has filled `columns`, and only for px from left to right: 78 gives
    // index 0 and 938 gives index 860.
    const PlanValues& columnAt (float px) const { return columns[(size_t) juce::roundToInt (px - PlotLayout::left)]; }

    static constexpr canvas::Box page { 0.0f, 0.0f, (float) PlotLayout::width, (float) PlotLayout::height };
    static canvas::Box area (const PlotLayout::Axis& a)
    {
        return { PlotLayout::left, a.top, PlotLayout::right - PlotLayout::left, a.bottom - a.top };
    }

    // Callable only on a temporary, because it moves the picture out and leaves the object spent.
    // The order of the calls below is the stacking order, as each mark covers the ones before it.
    canvas::Picture draw() &&
    {
        // Both edges are included, which makes 861 columns. The jmin keeps rounding at the right
        // edge from asking for a moment past the end.
        for (auto px = PlotLayout::left; px <= PlotLayout::right; px += 1.0f)
            columns.push_back (plan.at (juce::jmin (layout.length, layout.secondsAt (px))));

        add (canvas::Fill { page, PlotLayout::background });
        drawBands();
        for (const auto* axis : { &layout.beat, &layout.tone, &layout.level })
            drawAxis (*axis);
        drawTime();
        // The further voices under the instrument's lines, which the eye follows first.
        for (int v = 0; v < plan.voices.size(); ++v)
        {
            const auto nth = (size_t) v;
            // The index is checked against the vector at each moment, so a plan that returns fewer
            // values than it has voice names leaves a gap instead of reading out of bounds.
            drawLine (
                layout.beat, [nth] (const PlanValues& p) { return nth < p.voiceBeats.size() ? p.voiceBeats[nth] : notANumber; },
                PlotLayout::voiceColour (v), 2.0f);
            drawLine (
                layout.tone, [nth] (const PlanValues& p) { return nth < p.voiceTones.size() ? p.voiceTones[nth] : notANumber; },
                PlotLayout::voiceColour (v), 2.0f);
            drawLine (
                layout.level, [nth] (const PlanValues& p) { return nth < p.voiceLevels.size() ? p.voiceLevels[nth] : notANumber; },
                PlotLayout::voiceColour (v), 2.0f);
        }
        if (plan.noise)
            drawLine (layout.level, noiseOf, PlotLayout::noiseColour, 2.0f);
        if (plan.mix)
            drawLine (layout.level, mixOf, PlotLayout::mixColour, 2.0f);
        // With a legend, the instrument's lines wear its colour there in every panel; alone, each panel
        // has its own, as a single line needs no name.
        const auto layered = ! plan.voices.isEmpty() || plan.noise || plan.mix || ! plan.instrument;
        // When the instrument does not play, planOf gives NaN for all three values, and these
        // calls add no marks.
        drawLine (layout.beat, beatOf, PlotLayout::beatColour, 2.5f);
        drawLine (layout.tone, toneOf, layered ? PlotLayout::beatColour : PlotLayout::toneColour, 2.0f);
        drawLine (layout.level, levelOf, layered ? PlotLayout::beatColour : PlotLayout::levelColour, 2.0f);
        drawBandNames();
        drawMeasured();
        // The frames come after the lines and dots, so the panel edges stay crisp where a line
        // runs into them.
        for (const auto* axis : { &layout.beat, &layout.tone, &layout.level })
            add (canvas::Frame { area (*axis), frameColour });
        drawTitle();
        return std::move (picture);
    }

    void drawBands()
    {
        const auto& a = layout.beat;
        for (const auto& band : beatBands)
        {
            // Pixel y grows downwards, so the band's upper frequency gives `top`. Both edges are
            // clipped to the axis. A band lying wholly above it comes out with bottom above top,
            // and the test below drops it: with the axis ending at 15, a band from 30 is skipped.
            const auto top = a.y (juce::jmin (band.to, a.high)), bottom = a.y (juce::jmax (band.from, a.low));
            if (bottom > top)
                add (canvas::Fill { { PlotLayout::left, top, PlotLayout::right - PlotLayout::left, bottom - top }, band.shade });
        }
    }

    void drawAxis (const PlotLayout::Axis& a)
    {
        // The small tolerance keeps the last label when repeated adding overshoots the top by a
        // rounding error. The top gets a label only if it is a multiple of the step: an axis from
        // 0 to 15 in steps of 2 ends its labels at 14.
        for (auto v = a.low; v <= a.high + 1.0e-9; v += a.step)
        {
            const auto y = a.y (v);
            // Grid lines are drawn strictly inside the panel, since the frame already marks its
            // edges. For -60 to 0 in steps of 20 that is -40 and -20, while all four values are
            // labelled.
            if (v > a.low && v < a.high - 1.0e-9)
                add (canvas::Fill { { PlotLayout::left, y - 0.5f, PlotLayout::right - PlotLayout::left, 1.0f }, grid });
            text (juce::String (juce::roundToInt (v)), { PlotLayout::left - 7.0f, y + 4.5f }, 12.0f, false, 1, faint);
        }
        text (a.title, { 22.0f, (a.top + a.bottom) / 2.0f }, 13.0f, false, 0, ink, true);
    }

    void drawTime()
    {
        // The loop overwrites this with each candidate and stops at the first that gives at most
        // ten intervals. A session of 1800 seconds passes over 120 (15 intervals) and takes 300
        // (6). Past 30 hours no candidate fits and the last one, three hours, stays.
        double step = 5.0;
        for (const auto s : { 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1200.0, 1800.0, 3600.0, 7200.0, 10800.0 })
            if (step = s; layout.length / s <= 10.0)
                break;
        // The candidates from 60 up are whole minutes, so rounding the labels to minutes loses
        // nothing.
        const auto inMinutes = step >= 60.0;
        for (auto t = 0.0; t <= layout.length + 1.0e-9; t += step)
        {
            const auto x = layout.x (t);
            for (const auto* a : { &layout.beat, &layout.tone, &layout.level })
                if (t > 0.0 && t < layout.length - 1.0e-9)
                    add (canvas::Fill { { x - 0.5f, a->top, 1.0f, a->bottom - a->top }, grid });
            const auto label = inMinutes ? juce::String (juce::roundToInt (t / 60.0)) : formatTime (t);
            text (label, { x, layout.level.bottom + 18.0f }, 12.0f, false, 0, faint);
        }
        text (inMinutes ? "time (minutes)" : "time (minutes:seconds)",
              { (PlotLayout::left + PlotLayout::right) / 2.0f, layout.level.bottom + 42.0f }, 13.0f, false, 0, ink);
    }

    // The line in its panel, a point per pixel column, broken where the plan has no value.
    void drawLine (const PlotLayout::Axis& a, const Value& value, canvas::Argb colour, float thickness)
    {
        std::vector<canvas::Point> points;
        // Ends the current run and starts an empty one. The points are copied into the mark before
        // they are cleared, and a run of a single point is dropped, as it makes no line.
        const auto flush = [&] {
            if (points.size() > 1)
                add (canvas::Line { points, colour, thickness, area (a) });
            points.clear();
        };
        for (auto px = PlotLayout::left; px <= PlotLayout::right; px += 1.0f)
        {
            // NaN has to be caught before the clamp below, which would let it through into the
            // coordinates. The clamp allows 2% of the range beyond either edge: on a level axis
            // from -60 to 0, silence is placed at -61.2, and the line is cut off at the panel's
            // edge on its way there.
            const auto v = value (columnAt (px));
            if (std::isnan (v))
            {
                flush();
                continue;
            }
            // Silence (a fade's end) sits just below the panel.
            points.push_back ({ px, a.y (juce::jlimit (a.low - (a.high - a.low) * 0.02, a.high + (a.high - a.low) * 0.02, v)) });
        }
        // The run that reaches the right edge has no NaN after it to end it.
        flush();
    }

    // Each band's name inside it, in whichever corner the beat line stays furthest from.
    void drawBandNames()
    {
        const auto& a = layout.beat;
        constexpr float size = 11.5f, pad = 6.0f;
        for (const auto& band : beatBands)
        {
            const auto top = a.y (juce::jmin (band.to, a.high)), bottom = a.y (juce::jmax (band.from, a.low));
            // Too flat for a name: below 17.5 pixels. This also skips bands above the axis, whose
            // height comes out negative or zero.
            if (bottom - top < size + 6.0f)
                continue;
            const auto width = widthOf (band.name, size, false);
            struct Place
            {
                float x, baseline;
                int align;
            };
            // The corners are in order of preference, since a later one has to be clearly better
            // to replace an earlier one.
            const Place places[] { { PlotLayout::left + pad, top + size + 2.0f, -1 },
                                   { PlotLayout::right - pad, top + size + 2.0f, 1 },
                                   { PlotLayout::left + pad, bottom - 4.0f, -1 },
                                   { PlotLayout::right - pad, bottom - 4.0f, 1 } };
            auto best = places[0];
            // Starts below zero so that the first corner is accepted even if the line runs
            // straight through it.
            auto bestClearance = -1.0f;
            for (const auto& place : places)
            {
                const auto x0 = place.align < 0 ? place.x : place.x - width;
                const auto boxTop = place.baseline - size, boxBottom = place.baseline + 3.0f;
                // Stays at the maximum if the beat has no value anywhere under the name; the first
                // corner then wins, as nothing is in the way.
                auto clearance = std::numeric_limits<float>::max();
                // Checks the line under the name's width plus 4 pixels on either side, every
                // second pixel. The clearance is the smallest vertical distance found, and 0 as
                // soon as the line enters the text's box.
                for (auto px = x0 - 4.0f; px <= x0 + width + 4.0f; px += 2.0f)
                {
                    const auto v = plan.at (juce::jlimit (0.0, layout.length, layout.secondsAt (px))).beat;
                    if (std::isnan (v))
                        continue;
                    const auto y = a.y (v);
                    clearance = juce::jmin (clearance, y < boxTop ? boxTop - y : y > boxBottom ? y - boxBottom : 0.0f);
                }
                // The half pixel keeps near-ties at the earlier corner: a clearance of 12.3 does
                // not displace one of 12.
                if (clearance > bestClearance + 0.5f)
                {
                    best = place;
                    bestClearance = clearance;
                }
            }
            text (band.name, { best.x, best.baseline }, size, false, best.align, faint);
        }
    }

    // The file's frequencies and peaks are the instrument's only when it plays alone: a mix's zero
    // crossings are no voice's tone.
    bool showsMeasured() const { return ! measured.empty() && plan.voices.isEmpty() && ! plan.noise && ! plan.mix; }

    void drawMeasured()
    {
        if (! showsMeasured())
            return;
        // Values outside the axis are left out, not clamped, so no dot claims a value that was not
        // measured. The finite test also drops silent windows, whose level is minus infinity.
        const auto mark = [&] (const PlotLayout::Axis& a, double t, double v) {
            if (std::isfinite (v) && v >= a.low && v <= a.high)
                add (canvas::Dot { { layout.x (t), a.y (v) }, 4.0f, PlotLayout::measuredColour });
        };
        for (const auto& m : measured)
        {
            // A frequency of 0 stands for nothing measured. The beat axis starts at 0, so without
            // this test such a window would put a dot on the panel's bottom edge.
            if (m.beat > 0.0)
                mark (layout.beat, m.seconds, m.beat);
            if (m.tone > 0.0)
                mark (layout.tone, m.seconds, m.tone);
            mark (layout.level, m.seconds, m.levelDb);
        }
    }

    void drawTitle()
    {
        if (showsMeasured())
        {
            // The legend, right-aligned on the time axis' title line.
            const auto legend = layout.level.bottom + 42.0f;
            const juce::String planned ("planned"), found ("measured in the file");
            // The legend is laid out from right to left: x is where the last text starts, its dot
            // goes before it, and the 30 pixels taken off below leave room for that dot and a gap.
            auto x = PlotLayout::right - widthOf (found, 12.0f, false);
            text (found, { x, legend }, 12.0f, false, -1, ink);
            add (canvas::Dot { { x - 10.0f, legend - 4.0f }, 4.0f, PlotLayout::measuredColour });
            x -= 30.0f + widthOf (planned, 12.0f, false);
            text (planned, { x, legend }, 12.0f, false, -1, ink);
            add (canvas::Line { { { x - 26.0f, legend - 4.0f }, { x - 6.0f, legend - 4.0f } }, faint, 2.0f, page });
        }
        // A long title gets a smaller font, and then loses its end.
        constexpr float baseline = 30.0f;
        // Drawn before the title because its width limits the title's room: a legend 300 pixels
        // wide leaves 860 - 324 = 536.
        const auto legend = drawLegend (baseline);
        const auto room = PlotLayout::right - PlotLayout::left - (legend > 0.0f ? legend + 24.0f : 0.0f);
        auto size = 17.0f;
        auto title = plan.title;
        // Shrinks in half steps down to 12, and only then does the loop below start cutting.
        while (size > 12.0f && widthOf (title, size, true) > room)
            size -= 0.5f;
        // Each pass removes two characters and adds an ellipsis, so the title gets at least one
        // character shorter and the loop ends. After the first pass, one of the two removed is the
        // previous ellipsis: \"abcdef\" becomes \"abcd…\", then \"abc…\".
        while (title.length() > 1 && widthOf (title, size, true) > room)
            title = title.dropLastCharacters (2).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
        text (title, { PlotLayout::left, baseline }, size, true, -1, ink);
    }

    // Which line is which layer's, right-aligned in the title's row and, when it holds many, the row
    // below; the width it takes in the title's row, 0 for a plan of the instrument alone.
    float drawLegend (float baseline)
    {
        if (plan.voices.isEmpty() && ! plan.noise && ! plan.mix)
            return 0.0f;
        std::vector<std::pair<juce::String, canvas::Argb>> entries;
        if (plan.instrument)
            entries.emplace_back ("instrument", PlotLayout::beatColour);
        for (int v = 0; v < plan.voices.size(); ++v)
            entries.emplace_back (plan.voices[v], PlotLayout::voiceColour (v));
        if (plan.noise)
            entries.emplace_back ("noise", PlotLayout::noiseColour);
        if (plan.mix)
            entries.emplace_back ("music (gain)", PlotLayout::mixColour);

        // Rows right-aligned above the beat panel: as many as fit between the page's top and the panel,
        // in a smaller type when many voices need a third row.
        constexpr float swatch = 18.0f, gap = 14.0f, most = 620.0f, lowestBaseline = 50.0f;
        auto size = 12.0f;
        // Captures `size` by reference, so the widths follow each smaller type the loop below
        // tries, and the final size when the entries are drawn.
        const auto widthOfEntry = [&] (const juce::String& name) { return swatch + 5.0f + widthOf (name, size, false); };
        std::vector<std::vector<size_t>> rows;
        std::vector<float> widths;
        // Lays out all the entries afresh at 12, 11, 10 and 9, and stops at the first size that
        // needs no more than two rows. At 9 it accepts however many rows there are.
        for (;; size -= 1.0f)
        {
            rows.assign (1, {});
            widths.assign (1, 0.0f);
            for (size_t i = 0; i < entries.size(); ++i)
            {
                const auto w = widthOfEntry (entries[i].first);
                // An entry wider than the limit still goes into an empty row; without the first
                // test, an empty row would be left in front of it.
                if (! rows.back().empty() && widths.back() + gap + w > most)
                {
                    rows.emplace_back();
                    widths.push_back (0.0f);
                }
                widths.back() += (rows.back().empty() ? 0.0f : gap) + w;
                rows.back().push_back (i);
            }
            if (rows.size() <= 2 || size <= 9.0f)
                break;
        }
        const auto rowHeight = size + 3.0f;
        // Moves the first row up when the last would otherwise fall below 50, close to the beat
        // panel's top at 56. Two rows at size 12 sit at 30 and 45; three at size 9 start at 26 and
        // end at 50.
        const auto first = juce::jmin (baseline, lowestBaseline - rowHeight * (float) (rows.size() - 1));
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const auto y = first + rowHeight * (float) r;
            auto x = PlotLayout::right - widths[r];
            for (const auto i : rows[r])
            {
                const auto& [name, colour] = entries[i];
                add (canvas::Line { { { x, y - size / 3.0f }, { x + swatch, y - size / 3.0f } }, colour, 2.5f, page });
                text (name, { x + swatch + 5.0f, y }, size, false, -1, ink);
                x += widthOfEntry (name) + gap;
            }
        }
        // The widest row counts, whichever it is, so the title stays clear of them all.
        return *std::max_element (widths.begin(), widths.end());
    }
};
} // namespace

// Chooses the axis ranges from samples of the plan, so `plan.at` must be set. The length falls
// back to 1 for an empty session, because x() divides by it.
PlotLayout::PlotLayout (const SessionPlan& plan) : length (plan.seconds > 0.0 ? plan.seconds : 1.0)
{
    auto maxBeat = 0.0, lowTone = std::numeric_limits<double>::max(), highTone = 0.0;
    // Tones and beats of the instrument and the further voices count together, as they share the
    // panels. Values that are not finite are skipped, or a voice without a pitch would spoil the
    // range.
    for (const auto& v : sampled (plan))
    {
        auto beats = v.voiceBeats, tones = v.voiceTones;
        beats.push_back (v.beat);
        tones.push_back (v.tone);
        for (const auto b : beats)
            if (std::isfinite (b))
                maxBeat = juce::jmax (maxBeat, b);
        for (const auto t : tones)
            if (std::isfinite (t))
            {
                lowTone = juce::jmin (lowTone, t);
                highTone = juce::jmax (highTone, t);
            }
    }
    // No tone was found, and lowTone still holds its huge starting value. With 200 for both, the
    // step becomes 20 and the axis runs from 160 to 240.
    if (highTone <= 0.0)
        lowTone = highTone = 200.0;

    // The beat from 0, with room above its highest point so the band it is in shows; the tone around its values.
    const auto beatTop = std::ceil (juce::jmax (10.0, maxBeat * 1.2) / 5.0) * 5.0;
    // A highest beat of 30 gives 36 with its headroom, rounded up to 40, in steps of 5. A plan
    // without beats still gets an axis up to 10.
    beat = { "beat (Hz)", 56.0f, 356.0f, 0.0, beatTop, niceStep (beatTop, 8) };
    // The 50 is the margin of 25 added at either end below, so the step is chosen for the range
    // actually shown. Both ends are then rounded outwards to multiples of the step.
    const auto toneStep = niceStep (highTone - lowTone + 50.0, 4);
    tone = { "tone (Hz)",
             384.0f,
             484.0f,
             juce::jmax (0.0, std::floor ((lowTone - 25.0) / toneStep) * toneStep),
             std::ceil ((highTone + 25.0) / toneStep) * toneStep,
             toneStep };
    // The noise bed's level, the music's gain and tone voices' levels reach further down than the
    // instrument's level, and the music's above full scale.
    level = { "level (dB)", 512.0f, 612.0f, plan.noise || plan.mix || plan.tones > 0 ? -80.0 : -60.0, plan.mix ? 10.0 : 0.0, 20.0 };
}

canvas::Picture drawPlot (const SessionPlan& plan, const std::vector<MeasuredPoint>& measured)
{
    // The temporary Drawing lives until the end of this expression, and the picture is moved out
    // of it before then.
    return Drawing { plan, measured, PlotLayout (plan) }.draw();
}

void checkPlotFile (const juce::File& file)
{
    if (! file.hasFileExtension ("png;svg"))
        fail (usageError, "--plot draws a .png or an .svg file, not " + file.getFileName());
}

void writePlot (const juce::File& file, const SessionPlan& plan, const std::vector<MeasuredPoint>& measured)
{
    checkPlotFile (file);
    const auto picture = drawPlot (plan, measured);
    // Anything that is not SVG is drawn as PNG, which is right only because checkPlotFile has run
    // first.
    const auto bytes = file.hasFileExtension ("svg") ? canvas::svgOf (picture) : canvas::pngOf (picture);
    if (bytes.empty())
        fail (outputNotWritable, "cannot draw the picture " + file.getFullPathName());
    replaceWithBytes (file, bytes.data(), bytes.size(), "picture");
}

SessionPlan planOf (const Score& o, const juce::String& title, const Engine& engine, const Fades& fades, double rate)
{
    SessionPlan plan;
    plan.title = title;
    plan.seconds = (double) fades.total / rate;
    plan.voices = o.voices;
    plan.noise = o.noise.has_value();
    plan.mix = o.mix != juce::File();

    // Each further voice's tone, beat and level, and the noise bed's level, as the blocks hold them.
    std::vector<std::array<const Parameter*, 3>> voices;
    // The order tone, beat, level has to match the unpacking in `plan.at` below; all three have
    // the same type, so a swap would compile.
    for (const auto& name : o.voices)
        voices.push_back ({ engine.find (name + "." + instrument::tone.id), engine.find (name + "." + instrument::beat.id),
                            engine.find (name + "." + instrument::level.id) });
    const auto* noise = plan.noise ? engine.find (juce::String (noiseLayer) + "." + instrument::level.id) : nullptr;
    const auto* mix = plan.mix ? engine.find (juce::String (mixLayer) + "." + instrument::level.id) : nullptr;

    // The tone voices: each slot the timeline ever sounds, named by what it plays.
    std::vector<int> slots;
    // Looks at both ends of each segment, so a slot that sounds only at one end is still found. A
    // slot that is off throughout gets neither a name nor a line.
    for (int slot = 0; slot < maxToneSlots; ++slot)
    {
        std::optional<ToneKind> kind;
        bool mixed = false;
        for (const auto& segment : o.tones.segments)
            for (const auto* v : { &segment.from[(size_t) slot], &segment.to[(size_t) slot] })
                if (v->kind != ToneKind::off)
                {
                    // Set once two different kinds are seen in the slot; being off in between does
                    // not count. The slot is then called \"voice\" instead of by its kind, and its
                    // number is its position, so slots 0 and 2 end in 1 and 3.
                    mixed = mixed || (kind && *kind != v->kind);
                    kind = v->kind;
                }
        if (! kind)
            continue;
        // `slots` and the names grow together, after the further voices' names. `plan.at` appends
        // its values in the same order, which is how a line finds its name and colour.
        slots.push_back (slot);
        plan.voices.add ((mixed ? juce::String ("voice") : juce::String (wordFor (toneKindWords, *kind))) + " " + juce::String (slot + 1));
    }
    plan.tones = (int) slots.size();
    plan.instrument = playsInstrument (o);
    const auto instrumentPlays = plan.instrument;
    const auto& timeline = o.tones;

    // Holds the engine and the timeline by reference and copies the rest, so the returned plan
    // must not be used after either is gone.
    plan.at = [&engine, &timeline, fades, rate, voices, noise, mix, slots, instrumentPlays] (double seconds) {
        // The session's end rounds to one past its last sample, so it is clamped: 10 seconds at
        // 48000 give 480000, read as 479999. The inner jmax keeps the upper limit at 0 for a
        // session without samples.
        const auto sample
            = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, fades.total - 1), (juce::int64) std::llround (seconds * rate));
        const auto gain = (double) fades.gainAt (sample);
        // The fade becomes decibels to be added to each level: a gain of 0.5 takes off about 6 dB,
        // and a gain of 0 makes any finite level minus infinity.
        const auto faded = gain > 0.0 ? 20.0 * std::log10 (gain) : minusInfinity;
        const auto held = engine.heldAt (sample);
        PlanValues v { held.tone, held.beat, held.levelDb + faded };
        if (! instrumentPlays)
            v.tone = v.beat = v.levelDb = notANumber;
        for (const auto& [tone, beat, level] : voices)
        {
            v.voiceTones.push_back (engine.heldAt (tone, sample));
            v.voiceBeats.push_back (engine.heldAt (beat, sample));
            v.voiceLevels.push_back (engine.heldAt (level, sample) + faded);
        }
        const auto at = (double) sample / rate;
        for (const auto slot : slots)
        {
            const auto t = toneAt (timeline, slot, at);
            // The kinds with both a carrier and a beat. A bell has only the carrier and a spin
            // only the beat; what a kind lacks is NaN, so its line breaks there. The beat's sign
            // is dropped because the axis starts at 0.
            const auto pitched = t.kind == ToneKind::binaural || t.kind == ToneKind::isochronic || t.kind == ToneKind::wave;
            v.voiceTones.push_back (pitched || t.kind == ToneKind::bell ? t.carrier : notANumber);
            v.voiceBeats.push_back (pitched ? std::abs (t.beat) : t.kind == ToneKind::spin ? std::abs (t.beat) : notANumber);
            // Off and silent differ: a slot that is off leaves a gap, while one that is on with no
            // amplitude is drawn along the panel's bottom.
            v.voiceLevels.push_back (t.kind == ToneKind::off ? notANumber
                                         : t.amplitude > 0.0 ? 20.0 * std::log10 (t.amplitude) + faded
                                                             : minusInfinity);
        }
        if (noise != nullptr)
            v.noiseDb = engine.heldAt (noise, sample) + faded;
        if (mix != nullptr)
            v.mixDb = engine.heldAt (mix, sample) + faded;
        return v;
    };
    return plan;
}

std::vector<MeasuredPoint> measuredPoints (const audio::Measurement& m)
{
    std::vector<MeasuredPoint> points;
    for (const auto& w : m.windows)
    {
        // The tone is the left channel's frequency and the beat is how far the right lies above
        // it: 200 and 210 give a beat of 10. If either channel has no frequency, the beat is 0, as
        // a difference from 0 would look like a huge beat.
        const auto left = w.left.frequency (m.rate), right = w.right.frequency (m.rate);
        // The louder channel sets the level, so a window counts as silent only when both channels
        // are.
        const auto peak = juce::jmax (w.left.peak, w.right.peak);
        points.push_back ({ (double) (w.start + w.length / 2) / m.rate, left, left > 0.0 && right > 0.0 ? right - left : 0.0,
                            peak > 0.0 ? 20.0 * std::log10 (peak) : minusInfinity });
    }
    return points;
}
} // namespace session
