/*
 * Draws the picture of a session's plan, with beat, tone and level in three panels above one time
 * axis, as a PNG or an SVG. A SessionPlan carries a function that gives the planned values at any
 * second, and planOf builds it over the engine and the fades. PlotLayout samples that function to
 * choose the axes' ranges; then Drawing asks it again for the lines and paints through the Canvas
 * interface, so one set of drawing steps serves both formats. measuredPoints turns a measurement
 * into dots to lay over the lines. writePlot checks the target, picks the format by file extension
 * and replaces the file in one step.
 */
#include "Plot.h"

#include "Engine.h"
#include "Fades.h"
#include "Meter.h"
#include "Options.h"

#include <cmath>
#include <limits>

namespace session
{
namespace
{
// The level of silence. Drawing copes with it in two ways: drawLine limits it to just below the
// panel, and drawMeasured drops it as not finite.
constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();

// What the drawing needs of a surface, so that the PNG and the SVG are the same drawing.
class Canvas
{
public:
    virtual ~Canvas() = default;
    virtual void fill (juce::Rectangle<float>, juce::Colour) = 0;
    virtual void frame (juce::Rectangle<float>, juce::Colour) = 0;
    // Needs at least one point, since the image version reads the first without a check; the
    // callers here pass two or more.
    virtual void polyline (const std::vector<juce::Point<float>>&, juce::Colour, float thickness) = 0;
    // A filled disc in a white ring, which keeps it apart from the line beneath.
    virtual void dot (juce::Point<float>, float radius, juce::Colour) = 0;
    // align: -1 left, 0 centre, 1 right of `at`, which lies on the baseline; upright text turned a quarter left.
    virtual void text (const juce::String&, juce::Point<float> at, float size, bool bold, int align, juce::Colour, bool turned = false) = 0;
    // Must be paired with endClip: one implementation pushes graphics state that has to be popped,
    // the other opens a group element that has to be closed.
    virtual void beginClip (juce::Rectangle<float>) = 0;
    virtual void endClip() = 0;
};

juce::Font fontOf (float size, bool bold)
{
    return juce::Font (juce::FontOptions().withPointHeight (size).withStyle (bold ? "Bold" : "Regular"));
}

// Measures with the font that ImageCanvas draws with, so right-aligned and shrunk text fits there.
// An SVG viewer that lacks the face may set the same text wider or narrower.
float widthOf (const juce::String& text, float size, bool bold) { return juce::GlyphArrangement::getStringWidth (fontOf (size, bold), text); }

// Paints straight into the image's pixels through JUCE. The canvas keeps no copy of the picture,
// so the image it is given is the result.
class ImageCanvas final : public Canvas
{
public:
    explicit ImageCanvas (juce::Image& image) : g (image) {}

    void fill (juce::Rectangle<float> r, juce::Colour c) override
    {
        g.setColour (c);
        g.fillRect (r);
    }
    void frame (juce::Rectangle<float> r, juce::Colour c) override
    {
        g.setColour (c);
        g.drawRect (r, 1.0f);
    }
    void polyline (const std::vector<juce::Point<float>>& points, juce::Colour c, float thickness) override
    {
        juce::Path path;
        path.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    void dot (juce::Point<float> at, float radius, juce::Colour c) override
    {
        g.setColour (juce::Colours::white);
        // The white disc lies under the coloured one and is 3 wider across, which leaves a ring of
        // 1.5: for a radius of 4, 11 under 8.
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius + 3.0f, 2.0f * radius + 3.0f).withCentre (at));
        g.setColour (c);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (at));
    }
    void text (const juce::String& t, juce::Point<float> at, float size, bool bold, int align, juce::Colour c, bool turned) override
    {
        // Restores the transform when the method ends, so a turned axis title does not turn what
        // is drawn after it.
        juce::Graphics::ScopedSaveState saved (g);
        // Turning about `at` itself keeps the anchor where it is, so alignment works along the
        // turned baseline as it does along a level one.
        if (turned)
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, at.x, at.y));
        g.setColour (c);
        g.setFont (fontOf (size, bold));
        const auto justification = align < 0 ? juce::Justification::left : align > 0 ? juce::Justification::right : juce::Justification::horizontallyCentred;
        // This call takes whole pixels, so the position is rounded here, while the SVG keeps two
        // decimals.
        g.drawSingleLineText (t, juce::roundToInt (at.x), juce::roundToInt (at.y), justification);
    }
    void beginClip (juce::Rectangle<float> r) override
    {
        g.saveState();
        // The clip is rounded outwards to whole pixels, so a fractional edge does not cut off part
        // of the panel.
        g.reduceClipRegion (r.getSmallestIntegerContainer());
    }
    void endClip() override { g.restoreState(); }

private:
    juce::Graphics g;
};

// Appends one element per call to `svg`. SVG paints elements in document order, so the order of
// the calls decides what covers what, as it does in the image. The string holds just the body;
// plotSvg adds the root element around it.
class SvgCanvas final : public Canvas
{
public:
    juce::String svg;

    void fill (juce::Rectangle<float> r, juce::Colour c) override { svg << "<rect" << box (r) << paint ("fill", c) << "/>\n"; }
    void frame (juce::Rectangle<float> r, juce::Colour c) override
    {
        // An SVG stroke is centred on its outline, while drawRect paints inside the rectangle.
        // Moving the outline in by half the stroke's width of 1 puts both frames on the same
        // pixels.
        svg << "<rect" << box (r.reduced (0.5f)) << " fill=\"none\"" << paint ("stroke", c) << "/>\n";
    }
    void polyline (const std::vector<juce::Point<float>>& points, juce::Colour c, float thickness) override
    {
        svg << "<polyline fill=\"none\"" << paint ("stroke", c) << " stroke-width=\"" << number (thickness)
            << "\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
        for (const auto& p : points)
            svg << number (p.x) << "," << number (p.y) << " ";
        // Removes the space that the loop leaves after the last point.
        svg = svg.trimEnd();
        svg << "\"/>\n";
    }
    void dot (juce::Point<float> at, float radius, juce::Colour c) override
    {
        // The stroke is centred on the circle's edge, so for a radius of 4 the circle is drawn at
        // 4.75 and its white stroke covers 4 to 5.5: the same disc and ring as in the image.
        svg << "<circle cx=\"" << number (at.x) << "\" cy=\"" << number (at.y) << "\" r=\"" << number (radius + 0.75f) << "\""
            << paint ("fill", c) << " stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
    }
    void text (const juce::String& t, juce::Point<float> at, float size, bool bold, int align, juce::Colour c, bool turned) override
    {
        svg << "<text x=\"" << number (at.x) << "\" y=\"" << number (at.y) << "\" font-size=\"" << number (size) << "\"";
        if (bold)
            svg << " font-weight=\"bold\"";
        if (align != -1)
            svg << " text-anchor=\"" << (align < 0 ? "start" : align > 0 ? "end" : "middle") << "\"";
        if (turned)
            svg << " transform=\"rotate(-90 " << number (at.x) << " " << number (at.y) << ")\"";
        svg << paint ("fill", c) << ">" << escape (t) << "</text>\n";
    }
    void beginClip (juce::Rectangle<float> r) override
    {
        // Ids must be unique within the document, because the group finds its clip by id. Counting
        // up gives the three lines clip1, clip2 and clip3.
        const auto id = "clip" + juce::String (++clips);
        // The group is left open on purpose: what is drawn next falls inside it until endClip
        // writes the closing tag.
        svg << "<clipPath id=\"" << id << "\"><rect" << box (r) << "/></clipPath>\n<g clip-path=\"url(#" << id << ")\">\n";
    }
    void endClip() override { svg << "</g>\n"; }

    static juce::String escape (const juce::String& t)
    {
        // The ampersand has to go first. Replaced later, it would also hit the entities just
        // written and turn "&lt;" into "&amp;lt;".
        return t.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    }

private:
    // Two decimals without needless zeros: 12.50 becomes 12.5 and 200.00 becomes 200. The zeros
    // are trimmed before the point, and the point stops that trimming from reaching the zeros of
    // 200.
    static juce::String number (float v) { return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); }
    static juce::String box (juce::Rectangle<float> r)
    {
        return " x=\"" + number (r.getX()) + "\" y=\"" + number (r.getY()) + "\" width=\"" + number (r.getWidth()) + "\" height=\""
             + number (r.getHeight()) + "\"";
    }
    static juce::String paint (const char* what, juce::Colour c)
    {
        // The colour is written without its alpha, which follows as a separate opacity attribute
        // when the colour is not opaque. The grid's alpha of 0x1a, 26 of 255, gives 0.102.
        juce::String s;
        s << " " << what << "=\"#" << c.toDisplayString (false).toLowerCase() << "\"";
        if (! c.isOpaque())
            s << " " << what << "-opacity=\"" << juce::String (c.getFloatAlpha(), 3) << "\"";
        return s;
    }

    int clips = 0;
};

// Evenly spaced samples of the plan, for the axes' ranges.
std::vector<PlanValues> sampled (const SessionPlan& plan, int n = 1000)
{
    std::vector<PlanValues> values;
    // Counts to n inclusive, so both the start and the end of the plan are sampled: n + 1 values.
    // A peak shorter than the gap between two samples can be missed.
    for (int i = 0; i <= n; ++i)
        values.push_back (plan.at (plan.seconds * i / n));
    return values;
}

// The smallest listed step that splits the range into at most `most` parts. For a range of 40 and
// at most 8 parts, 1 and 2 give too many and 5 gives exactly 8. A range too wide for a step of 200
// gets 500, however many parts that makes.
double niceStep (double range, int most)
{
    for (const auto step : { 1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0 })
        if (range / step <= most)
            return step;
    return 500.0;
}

// Colours are given as alpha, red, green, blue. The grid is nearly transparent black, so the band
// shades show through it.
const juce::Colour ink (0xff30343b), faint (0xff6b7080), grid (0x1a000000), frameColour (0xffb8bcc4);

// One drawing on one canvas. It holds references to the plan, the points and the canvas, so these
// must outlive it; the callers build it and draw in a single expression.
struct Drawing
{
    const SessionPlan& plan;
    const std::vector<MeasuredPoint>& measured;
    const PlotLayout layout;
    Canvas& canvas;

    using Value = double (*) (const PlanValues&);
    // These pick one value out of a plan sample, so that drawLine can serve the three panels with
    // the same code.
    static double beatOf (const PlanValues& v) { return v.beat; }
    static double toneOf (const PlanValues& v) { return v.tone; }
    static double levelOf (const PlanValues& v) { return v.levelDb; }

    juce::Rectangle<float> area (const PlotLayout::Axis& a) const { return { PlotLayout::left, a.top, PlotLayout::right - PlotLayout::left, a.bottom - a.top }; }

    // Paints from back to front: the shades lie under the grid, the grid under the lines, and the
    // measured dots on top of the lines. The frames come after the lines so that their edges stay
    // unbroken.
    void draw()
    {
        canvas.fill ({ (float) PlotLayout::width, (float) PlotLayout::height }, juce::Colour (PlotLayout::background));
        drawBands();
        for (const auto* axis : { &layout.beat, &layout.tone, &layout.level })
            drawAxis (*axis);
        drawTime();
        drawLine (layout.beat, beatOf, juce::Colour (PlotLayout::beatColour), 2.5f);
        drawLine (layout.tone, toneOf, juce::Colour (PlotLayout::toneColour), 2.0f);
        drawLine (layout.level, levelOf, juce::Colour (PlotLayout::levelColour), 2.0f);
        drawBandNames();
        drawMeasured();
        for (const auto* axis : { &layout.beat, &layout.tone, &layout.level })
            canvas.frame (area (*axis), frameColour);
        drawTitle();
    }

    void drawBands()
    {
        const auto& a = layout.beat;
        for (const auto& band : beatBands)
        {
            // Higher frequencies lie nearer the top, where y is smaller. The band is cut to the
            // axis: one from 13 to 30 on an axis ending at 15 is shaded from 13 to 15. One wholly
            // above the axis comes out with its bottom over its top and is skipped below.
            const auto top = a.y (juce::jmin (band.to, a.high)), bottom = a.y (juce::jmax (band.from, a.low));
            if (bottom > top)
                canvas.fill ({ PlotLayout::left, top, PlotLayout::right - PlotLayout::left, bottom - top }, juce::Colour (band.shade));
        }
    }

    void drawAxis (const PlotLayout::Axis& a)
    {
        // The small tolerance keeps the last tick when adding up steps lands a hair above the top.
        for (auto v = a.low; v <= a.high + 1.0e-9; v += a.step)
        {
            const auto y = a.y (v);
            // No grid line at the two ends, where the panel's frame runs.
            if (v > a.low && v < a.high - 1.0e-9)
                canvas.fill ({ PlotLayout::left, y - 0.5f, PlotLayout::right - PlotLayout::left, 1.0f }, grid);
            canvas.text (juce::String (juce::roundToInt (v)), { PlotLayout::left - 7.0f, y + 4.5f }, 12.0f, false, 1, faint);
        }
        canvas.text (a.title, { 22.0f, (a.top + a.bottom) / 2.0f }, 13.0f, false, 0, ink, true);
    }

    void drawTime()
    {
        double step = 5.0;
        // The step is assigned before the test, so the loop leaves the first one that gives at
        // most ten intervals, or the largest if none does. Thirty minutes is 1800 s: 120 gives 15
        // intervals, 300 gives 6, so there is a tick every five minutes.
        for (const auto s : { 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1200.0, 1800.0, 3600.0, 7200.0, 10800.0 })
            if (step = s; layout.length / s <= 10.0)
                break;
        // Every listed step from 60 up is a whole number of minutes, so the rounded minute labels
        // are exact.
        const auto inMinutes = step >= 60.0;
        for (auto t = 0.0; t <= layout.length + 1.0e-9; t += step)
        {
            const auto x = layout.x (t);
            for (const auto* a : { &layout.beat, &layout.tone, &layout.level })
                if (t > 0.0 && t < layout.length - 1.0e-9)
                    canvas.fill ({ x - 0.5f, a->top, 1.0f, a->bottom - a->top }, grid);
            const auto label = inMinutes ? juce::String (juce::roundToInt (t / 60.0)) : formatTime (t);
            canvas.text (label, { x, layout.level.bottom + 18.0f }, 12.0f, false, 0, faint);
        }
        canvas.text (inMinutes ? "time (minutes)" : "time (minutes:seconds)",
                     { (PlotLayout::left + PlotLayout::right) / 2.0f, layout.level.bottom + 42.0f }, 13.0f, false, 0, ink);
    }

    // The line in its panel, a point per pixel column, broken where the plan has no value.
    void drawLine (const PlotLayout::Axis& a, Value value, juce::Colour colour, float thickness)
    {
        // Values beyond the axis are limited to 2 % past it, which on the level panel means -61.2
        // to 1.2 dB. The clip hides that overshoot, so the line leaves the panel instead of
        // running along its edge.
        canvas.beginClip (area (a));
        std::vector<juce::Point<float>> points;
        // Draws the stretch gathered so far and starts a new one. A lone point between two gaps
        // makes no line and is dropped.
        const auto flush = [&] {
            if (points.size() > 1)
                canvas.polyline (points, colour, thickness);
            points.clear();
        };
        for (auto px = PlotLayout::left; px <= PlotLayout::right; px += 1.0f)
        {
            const auto v = value (plan.at (juce::jmin (layout.length, layout.secondsAt (px))));
            if (std::isnan (v))
            {
                // Ending the stretch here leaves a gap; otherwise the next point would be joined
                // to the last one across the missing values.
                flush();
                continue;
            }
            // Silence (a fade's end) sits just below the panel.
            points.push_back ({ px, a.y (juce::jlimit (a.low - (a.high - a.low) * 0.02, a.high + (a.high - a.low) * 0.02, v)) });
        }
        // The last stretch has no gap after it to trigger its drawing.
        flush();
        canvas.endClip();
    }

    // Each band's name inside it, in whichever corner the beat line stays furthest from.
    void drawBandNames()
    {
        const auto& a = layout.beat;
        constexpr float size = 11.5f, pad = 6.0f;
        for (const auto& band : beatBands)
        {
            const auto top = a.y (juce::jmin (band.to, a.high)), bottom = a.y (juce::jmax (band.from, a.low));
            // A band showing less than 17.5 in height has no room for its name and goes without.
            if (bottom - top < size + 6.0f)
                continue;
            const auto width = widthOf (band.name, size, false);
            struct Place
            {
                float x, baseline;
                int align;
            };
            // In order of preference: top left, top right, bottom left, bottom right.
            const Place places[] { { PlotLayout::left + pad, top + size + 2.0f, -1 }, { PlotLayout::right - pad, top + size + 2.0f, 1 },
                                   { PlotLayout::left + pad, bottom - 4.0f, -1 }, { PlotLayout::right - pad, bottom - 4.0f, 1 } };
            auto best = places[0];
            // Below any real clearance, so the first corner is taken even if the beat line runs
            // through it.
            auto bestClearance = -1.0f;
            for (const auto& place : places)
            {
                // For a right-aligned place, x is the text's right edge, so its left edge lies one
                // width before it.
                const auto x0 = place.align < 0 ? place.x : place.x - width;
                const auto boxTop = place.baseline - size, boxBottom = place.baseline + 3.0f;
                // Stays at this maximum if the beat has no value anywhere along the name, which
                // makes that corner count as free.
                auto clearance = std::numeric_limits<float>::max();
                for (auto px = x0 - 4.0f; px <= x0 + width + 4.0f; px += 2.0f)
                {
                    const auto v = plan.at (juce::jlimit (0.0, layout.length, layout.secondsAt (px))).beat;
                    if (std::isnan (v))
                        continue;
                    const auto y = a.y (v);
                    // The vertical gap between the line and the text's box, or 0 where the line
                    // runs through it. For a box from 100 to 114.5, a line at 90 is 10 away and
                    // one at 120 is 5.5 away; the smallest gap along the name counts.
                    clearance = juce::jmin (clearance, y < boxTop ? boxTop - y : y > boxBottom ? y - boxBottom : 0.0f);
                }
                // A later corner must be better by more than half a pixel, so near ties keep the
                // earlier one.
                if (clearance > bestClearance + 0.5f)
                {
                    best = place;
                    bestClearance = clearance;
                }
            }
            canvas.text (band.name, { best.x, best.baseline }, size, false, best.align, faint);
        }
    }

    void drawMeasured()
    {
        const juce::Colour colour (PlotLayout::measuredColour);
        // A value off the axis is left out, not moved to the edge, since a dot there would claim a
        // measurement that was not made.
        const auto mark = [&] (const PlotLayout::Axis& a, double t, double v) {
            if (std::isfinite (v) && v >= a.low && v <= a.high)
                canvas.dot ({ layout.x (t), a.y (v) }, 4.0f, colour);
        };
        for (const auto& m : measured)
        {
            // measuredPoints gives a beat of 0 where an ear has no frequency, so a dot is drawn
            // just for values above 0.
            if (m.beat > 0.0)
                mark (layout.beat, m.seconds, m.beat);
            if (m.tone > 0.0)
                mark (layout.tone, m.seconds, m.tone);
            mark (layout.level, m.seconds, m.levelDb);
        }
    }

    void drawTitle()
    {
        if (! measured.empty())
        {
            // The legend, right-aligned on the time axis' title line.
            const auto legend = layout.level.bottom + 42.0f;
            // Laid out from right to left, with x as the left edge of the text last placed. The
            // dot sits in the gap of 30 between the two texts, and the short line stands before
            // "planned".
            const juce::String planned ("planned"), found ("measured in the file");
            auto x = PlotLayout::right - widthOf (found, 12.0f, false);
            canvas.text (found, { x, legend }, 12.0f, false, -1, ink);
            canvas.dot ({ x - 10.0f, legend - 4.0f }, 4.0f, juce::Colour (PlotLayout::measuredColour));
            x -= 30.0f + widthOf (planned, 12.0f, false);
            canvas.text (planned, { x, legend }, 12.0f, false, -1, ink);
            canvas.polyline ({ { x - 26.0f, legend - 4.0f }, { x - 6.0f, legend - 4.0f } }, faint, 2.0f);
        }
        // A long title gets a smaller font, and then loses its end.
        constexpr float baseline = 30.0f;
        const auto room = PlotLayout::right - PlotLayout::left;
        auto size = 17.0f;
        auto title = plan.title;
        // Shrinks in half points from 17 down to 12 at the smallest.
        while (size > 12.0f && widthOf (title, size, true) > room)
            size -= 0.5f;
        // Once an ellipsis is there, each pass drops it and the character before it and adds a new
        // one, so the title gets at least one character shorter each time. Stopping at length 1
        // ends the loop even when the ellipsis alone is too wide.
        while (title.length() > 1 && widthOf (title, size, true) > room)
            title = title.dropLastCharacters (2).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");
        canvas.text (title, { PlotLayout::left, baseline }, size, true, -1, ink);
    }
};
} // namespace

// A plan without length is given one second, so the time axis still spans something. The beat and
// tone ranges come from finite samples of the plan, while the level's range is fixed.
PlotLayout::PlotLayout (const SessionPlan& plan) : length (plan.seconds > 0.0 ? plan.seconds : 1.0)
{
    auto maxBeat = 0.0, lowTone = std::numeric_limits<double>::max(), highTone = 0.0;
    for (const auto& v : sampled (plan))
    {
        if (std::isfinite (v.beat))
            maxBeat = juce::jmax (maxBeat, v.beat);
        if (std::isfinite (v.tone))
        {
            lowTone = juce::jmin (lowTone, v.tone);
            highTone = juce::jmax (highTone, v.tone);
        }
    }
    // Without any tone in the plan, the panel is laid out around 200 Hz: a step of 20, from 160 to
    // 240.
    if (highTone <= 0.0)
        lowTone = highTone = 200.0;

    // The beat from 0, with room above its highest point so the band it is in shows; the tone around its values.
    const auto beatTop = std::ceil (juce::jmax (10.0, maxBeat * 1.2) / 5.0) * 5.0;
    // A highest beat of 20 Hz gives 24 with its headroom, rounded up to 25, with ticks every 5.
    // The top is never below 10.
    beat = { "beat (Hz)", 56.0f, 356.0f, 0.0, beatTop, niceStep (beatTop, 8) };
    const auto toneStep = niceStep (highTone - lowTone + 50.0, 4);
    // Both ends are rounded outwards to whole steps after a margin of 25 Hz. Tones from 200 to 220
    // give a step of 20 and an axis from 160 to 260: five intervals, one more than asked of
    // niceStep, because of the rounding.
    tone = { "tone (Hz)", 384.0f, 484.0f, juce::jmax (0.0, std::floor ((lowTone - 25.0) / toneStep) * toneStep),
             std::ceil ((highTone + 25.0) / toneStep) * toneStep, toneStep };
    level = { "level (dB)", 512.0f, 612.0f, -60.0, 0.0, 20.0 };
}

juce::Image drawPlot (const SessionPlan& plan, const std::vector<MeasuredPoint>& measured)
{
    // The software type keeps the pixels in ordinary memory rather than in a native image of the
    // platform.
    juce::Image image (juce::Image::RGB, PlotLayout::width, PlotLayout::height, true, juce::SoftwareImageType());
    ImageCanvas canvas (image);
    Drawing { plan, measured, PlotLayout (plan), canvas }.draw();
    return image;
}

juce::String plotSvg (const SessionPlan& plan, const std::vector<MeasuredPoint>& measured)
{
    SvgCanvas canvas;
    Drawing { plan, measured, PlotLayout (plan), canvas }.draw();
    // The face the picture's PNG is drawn with, by its name, for viewers that have it.
    const auto face = fontOf (12.0f, false).getTypefacePtr();
    // Names the face that the text widths were measured with, and leaves the viewer its own
    // sans-serif if the face is missing.
    const auto family = face != nullptr ? face->getName() + ", sans-serif" : juce::String ("sans-serif");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (PlotLayout::width)
         + "\" height=\"" + juce::String (PlotLayout::height) + "\" viewBox=\"0 0 " + juce::String (PlotLayout::width) + " "
         + juce::String (PlotLayout::height) + "\" font-family=\"" + SvgCanvas::escape (family) + "\">\n<title>"
         + SvgCanvas::escape (plan.title) + "</title>\n" + canvas.svg + "</svg>\n";
}

// Tests the name and the folder without creating anything, so it can be called before any picture
// exists. The extension is matched without regard to case.
void checkPlotFile (const juce::File& file)
{
    if (! file.hasFileExtension ("png;svg"))
        fail (usageError, "--plot draws a .png or an .svg file, not " + file.getFileName());
    if (file.isDirectory())
        fail (outputNotWritable, file.getFullPathName() + " is a folder, not a file");
    if (! file.getParentDirectory().isDirectory())
        fail (outputNotWritable, "no folder " + file.getParentDirectory().getFullPathName());
}

void writePlot (const juce::File& file, const SessionPlan& plan, const std::vector<MeasuredPoint>& measured)
{
    checkPlotFile (file);
    // The picture is written to a temporary file first, so a failed write leaves an existing
    // picture as it was.
    juce::TemporaryFile temporary (file);
    auto written = false;
    {
        // The stream lives in its own block so that the file is closed before it replaces the
        // target; some platforms refuse to move an open file.
        juce::FileOutputStream stream (temporary.getFile());
        if (stream.openedOk())
        {
            // Text goes out as UTF-8 without a byte order mark, matching the XML declaration.
            // Anything else is a PNG, since the check above lets just the two extensions through.
            if (file.hasFileExtension ("svg"))
                written = stream.writeText (plotSvg (plan, measured), false, false, "\n");
            else
                written = juce::PNGImageFormat().writeImageToStream (drawPlot (plan, measured), stream);
            // Flushing before the status is read brings out errors from data still in the buffer,
            // such as a full disk.
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }
    // The target is touched only if the writing succeeded, because the second test is skipped
    // after a failure.
    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        fail (outputNotWritable, "cannot write the picture " + file.getFullPathName());
}

// The plan's function refers to the engine and copies the fades, so the engine must outlive the
// plan.
SessionPlan planOf (const Options& o, const Engine& engine, const Fades& fades, double rate)
{
    SessionPlan plan;
    plan.title = o.title.isNotEmpty() ? o.title : o.plot.getFileName();
    plan.seconds = (double) fades.total / rate;
    plan.at = [&engine, fades, rate] (double seconds) {
        // Rounds to the nearest sample and stays within the session: at 48000 Hz, second 30 of a
        // 30 s session would be sample 1440000, one past the end, and becomes 1439999. The inner
        // jmax keeps the upper limit at 0 for an empty session.
        const auto sample = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, fades.total - 1), (juce::int64) std::llround (seconds * rate));
        const auto gain = fades.gainAt (sample);
        // The fade's gain is added to the level in decibels: a gain of 0.5 lowers it by about 6
        // dB. Zero has no logarithm, so it is given as silence.
        return PlanValues { engine.heldAt (instrument::tone.id, sample), engine.heldAt (instrument::beat.id, sample),
                            engine.heldAt (instrument::level.id, sample) + (gain > 0.0 ? 20.0 * std::log10 (gain) : minusInfinity) };
    };
    return plan;
}

// One point per window, placed at its middle. The tone is the left ear's frequency and the beat is
// the right's minus the left's: 200 and 210 Hz give a beat of 10. Unless both ears have a
// frequency, the beat is 0, which the drawing skips.
std::vector<MeasuredPoint> measuredPoints (const Measurement& m)
{
    std::vector<MeasuredPoint> points;
    for (const auto& w : m.windows)
    {
        const auto left = w.left.frequency (m.rate), right = w.right.frequency (m.rate);
        // The louder ear sets the level; a peak of 0.5 comes out at about -6 dB, and a window of
        // zeros as silence.
        const auto peak = juce::jmax (w.left.peak, w.right.peak);
        points.push_back ({ (double) (w.start + w.length / 2) / m.rate, left, left > 0.0 && right > 0.0 ? right - left : 0.0,
                            peak > 0.0 ? 20.0 * std::log10 (peak) : minusInfinity });
    }
    return points;
}
} // namespace session
