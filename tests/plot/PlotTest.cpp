// The picture of a session, looked at as a person would: the beat line at the height of the planned
// beat at known moments, each band's shade where the band lies, the tone and level lines, and each
// measured point where it was measured, found in the pixels of the PNG, read back as written, through
// the picture's own axis mapping. The SVG is checked to be the same drawing.
#include "plot/Plot.h"
#include "session/Engine.h"
#include "session/Session.h"

#include "../support/Timelines.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace session;

namespace
{
struct Rgb
{
    explicit Rgb (juce::uint32 c) : red ((int) (c >> 16) & 0xff), green ((int) (c >> 8) & 0xff), blue ((int) c & 0xff) {}
    juce::String toDisplayString() const { return juce::String::toHexString ((red << 16) | (green << 8) | blue).paddedLeft ('0', 6); }
    int red, green, blue;
};

// The PNG the command would write, decoded.
class Image
{
public:
    explicit Image (const canvas::Picture& picture) : png (canvas::pngOf (picture))
    {
        surface = cairo_image_surface_create_from_png_stream (read, this);
        cairo_surface_flush (surface);
    }
    ~Image() { cairo_surface_destroy (surface); }
    Image (const Image&) = delete;
    Image& operator= (const Image&) = delete;

    int getWidth() const { return cairo_image_surface_get_width (surface); }
    int getHeight() const { return cairo_image_surface_get_height (surface); }
    Rgb getPixelAt (int x, int y) const
    {
        juce::uint32 pixel; // cairo's RGB24: 0x00RRGGBB in the machine's byte order
        std::memcpy (&pixel, cairo_image_surface_get_data (surface) + y * cairo_image_surface_get_stride (surface) + 4 * x, 4);
        return Rgb (pixel);
    }

private:
    static cairo_status_t read (void* self, unsigned char* data, unsigned int length)
    {
        auto& image = *static_cast<Image*> (self);
        if (image.position + length > image.png.size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy (data, image.png.data() + image.position, length);
        image.position += length;
        return CAIRO_STATUS_SUCCESS;
    }

    std::string png;
    size_t position = 0;
    cairo_surface_t* surface = nullptr;
};

double raisedCosine (double x) { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x); }

// The descent example worked out by hand: 20 Hz down to 10 Hz by 8:00, to 6 Hz by 14:00, then held;
// a 200 Hz tone; -20 dB, faded in over 10 s and out over 30 s.
double plannedBeat (double t) { return t < 480.0 ? 20.0 - 10.0 * t / 480.0 : t < 840.0 ? 10.0 - 4.0 * (t - 480.0) / 360.0 : 6.0; }

SessionPlan descent()
{
    SessionPlan plan;
    plan.title = "Twenty minutes that descend";
    plan.seconds = 1200.0;
    plan.at = [] (double t) {
        const auto gain = (t < 10.0 ? raisedCosine (t / 10.0) : 1.0) * (t > 1170.0 ? raisedCosine ((1200.0 - t) / 30.0) : 1.0);
        return PlanValues { 200.0, plannedBeat (t),
                            gain > 0.0 ? -20.0 + 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity() };
    };
    return plan;
}

int distance (Rgb a, Rgb b) { return std::abs (a.red - b.red) + std::abs (a.green - b.green) + std::abs (a.blue - b.blue); }

// The centre of the line of the given colour in one column of a panel: the mean height of the pixels
// that are (nearly) that colour; NaN where there is none.
double lineAt (const Image& image, float x, const PlotLayout::Axis& axis, juce::uint32 colour)
{
    double sum = 0.0;
    int count = 0;
    for (auto y = (int) axis.top + 1; y < (int) axis.bottom - 1; ++y)
        if (distance (image.getPixelAt (juce::roundToInt (x), y), Rgb (colour)) < 40)
        {
            sum += y + 0.5;
            ++count;
        }
    return count > 0 ? sum / count : std::nan ("");
}

// The colour of a fill or stroke as cairo writes it into an SVG element's style, "fill:rgb(82.35%,12.16%,23.53%)",
// as 0xRRGGBB; -1 for none.
juce::int64 styleColour (const juce::XmlElement& e, const juce::String& property)
{
    for (const auto& declaration : juce::StringArray::fromTokens (e.getStringAttribute ("style"), ";", ""))
    {
        const auto value = declaration.trim();
        if (! value.startsWith (property + ":rgb("))
            continue;
        const auto parts = juce::StringArray::fromTokens (
            value.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", "");
        juce::int64 rgb = 0;
        for (const auto& part : parts)
            rgb = rgb << 8 | juce::roundToInt (part.getDoubleValue() * 2.55);
        return parts.size() == 3 ? rgb : -1;
    }
    return -1;
}
} // namespace

TEST (Plot, TheLinesLieWhereThePlanPutsThem)
{
    const auto plan = descent();
    const PlotLayout layout (plan);
    const Image image (drawPlot (plan));
    ASSERT_EQ (image.getWidth(), PlotLayout::width);
    ASSERT_EQ (image.getHeight(), PlotLayout::height);

    // Through the glides, at their corners, into theta at 14:00 and held there.
    for (const auto t : { 30.0, 180.0, 300.0, 480.0, 600.0, 700.0, 840.0, 1000.0, 1150.0 })
    {
        SCOPED_TRACE (t);
        EXPECT_NEAR (lineAt (image, layout.x (t), layout.beat, PlotLayout::beatColour), layout.beat.y (plannedBeat (t)), 1.0);
        EXPECT_NEAR (lineAt (image, layout.x (t), layout.tone, PlotLayout::toneColour), layout.tone.y (200.0), 1.0);
    }
    EXPECT_NEAR (lineAt (image, layout.x (600.0), layout.level, PlotLayout::levelColour), layout.level.y (-20.0), 1.0);
    // Half way through the fade-out the level is 6 dB down; in its last seconds it falls away.
    EXPECT_NEAR (lineAt (image, layout.x (1185.0), layout.level, PlotLayout::levelColour), layout.level.y (-26.02), 1.5);
    EXPECT_GT (lineAt (image, layout.x (1197.0), layout.level, PlotLayout::levelColour), layout.level.y (-45.0));
    // The line leaves alpha for theta at 11:00, half way from 10 Hz down to 6 Hz: above the band's edge
    // just before, below it just after.
    EXPECT_LT (lineAt (image, layout.x (630.0), layout.beat, PlotLayout::beatColour), layout.beat.y (8.0) - 2.0);
    EXPECT_GT (lineAt (image, layout.x (690.0), layout.beat, PlotLayout::beatColour), layout.beat.y (8.0) + 2.0);
}

TEST (Plot, EachBandIsShadedWhereItLies)
{
    const auto plan = descent();
    const PlotLayout layout (plan);
    const Image image (drawPlot (plan));

    // The descent reaches 20 Hz, so the beat axis shows delta to beta, and gamma not at all.
    ASSERT_LT (layout.beat.high, 30.0);
    int checked = 0;
    for (const auto& band : beatBands)
    {
        if (band.from >= layout.beat.high)
            continue;
        SCOPED_TRACE (band.name);
        const auto top = layout.beat.y (juce::jmin (band.to, layout.beat.high)), bottom = layout.beat.y (band.from);
        // Three pixels inside each edge, in columns between the time grid's lines and clear of the band
        // names, wherever the beat line keeps its distance.
        for (const auto t : { 300.0, 660.0, 1020.0 })
        {
            const auto x = juce::roundToInt (layout.x (t));
            const auto lineY = layout.beat.y (plannedBeat (t));
            for (const auto y : { top + 3.0f, bottom - 3.0f })
                if (std::abs (y - lineY) > 8.0f)
                {
                    EXPECT_LE (distance (image.getPixelAt (x, (int) y), Rgb (band.shade)), 3)
                        << "at " << t << " s, y " << y << ": " << image.getPixelAt (x, (int) y).toDisplayString();
                    ++checked;
                }
        }
    }
    EXPECT_GE (checked, 20);
}

TEST (Plot, MeasuredPointsSitWhereTheyWereMeasured)
{
    const auto plan = descent();
    const PlotLayout layout (plan);
    // Two on the plan, and one whose beat is off it: it shows off the line, where it was measured.
    const std::vector<MeasuredPoint> measured { { 12.0, 200.0, 19.75, -20.0 },
                                                { 479.0, 200.0, 10.0, -20.0 },
                                                { 1000.0, 202.0, 9.0, -21.0 } };
    const Image image (drawPlot (plan, measured));
    const Rgb marker (PlotLayout::measuredColour);
    for (const auto& m : measured)
    {
        SCOPED_TRACE (m.seconds);
        const auto x = juce::roundToInt (layout.x (m.seconds) - 0.5f);
        for (const auto& [axis, value] :
             { std::pair { &layout.beat, m.beat }, std::pair { &layout.tone, m.tone }, std::pair { &layout.level, m.levelDb } })
            EXPECT_LE (distance (image.getPixelAt (x, (int) axis->y (value)), marker), 6) << axis->title;
    }
    // The line itself passes below the off-plan point, at the planned 6 Hz.
    EXPECT_NEAR (lineAt (image, layout.x (1000.0), layout.beat, PlotLayout::beatColour), layout.beat.y (6.0), 1.0);
    // Without measurements there are no markers at all.
    const Image plain (drawPlot (plan));
    int markerPixels = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            markerPixels += distance (plain.getPixelAt (x, y), marker) < 30 ? 1 : 0;
    EXPECT_EQ (markerPixels, 0);
}

TEST (Plot, TheSvgIsTheSameDrawing)
{
    const auto plan = descent();
    const PlotLayout layout (plan);
    const std::vector<MeasuredPoint> measured { { 12.0, 200.0, 19.75, -20.0 }, { 1000.0, 200.0, 6.0, -20.0 } };
    const auto picture = drawPlot (plan, measured);
    const auto svg = juce::parseXML (canvas::svgOf (picture));
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getIntAttribute ("width"), PlotLayout::width);
    EXPECT_EQ (svg->getIntAttribute ("height"), PlotLayout::height);

    // The SVG draws its words as outlines: they are read from the marks that both files are painted from.
    juce::StringArray texts;
    for (const auto& mark : picture.marks)
        if (const auto* text = std::get_if<canvas::Text> (&mark))
            texts.add (juce::String::fromUTF8 (text->text.c_str()));
    int dots = 0;
    const juce::XmlElement* beatLine = nullptr;
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& e) {
        for (const auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("path") && styleColour (*child, "fill") == (PlotLayout::measuredColour & 0xffffff))
                ++dots;
            if (child->hasTagName ("path") && styleColour (*child, "stroke") == (PlotLayout::beatColour & 0xffffff))
                beatLine = child;
            walk (*child);
        }
    };
    walk (*svg);

    EXPECT_TRUE (texts.contains (plan.title));
    for (const auto* name : { "Delta - deep sleep", "Theta - meditation", "Alpha - calm", "Beta - focus" })
        EXPECT_TRUE (texts.contains (name)) << name;
    EXPECT_FALSE (texts.contains ("Gamma")); // beyond the axis
    for (const auto* title : { "beat (Hz)", "tone (Hz)", "level (dB)", "time (minutes)" })
        EXPECT_TRUE (texts.contains (title)) << title;
    EXPECT_EQ (dots, 3 * (int) measured.size() + 1); // one per panel for each, and the legend's

    // The beat line's points are the PNG's: at 14:00 it is at 6 Hz. cairo keeps only the ends of a
    // straight run, so the path is read at every pixel column between its corners.
    ASSERT_NE (beatLine, nullptr);
    std::vector<canvas::Point> corners;
    const auto path = juce::StringArray::fromTokens (beatLine->getStringAttribute ("d"), " ", "");
    for (int i = 0; i + 2 < path.size(); i += 3)
    {
        ASSERT_TRUE (path[i] == "M" || path[i] == "L") << path[i];
        corners.push_back ({ path[i + 1].getFloatValue(), path[i + 2].getFloatValue() });
    }
    ASSERT_GE (corners.size(), 2u);
    auto checkedPoints = 0;
    auto from = corners.begin();
    for (auto x = corners.front().x; x <= corners.back().x; x += 1.0f)
    {
        while (from + 2 != corners.end() && (from + 1)->x < x)
            ++from;
        const auto to = from + 1;
        const auto y = from->y + (to->y - from->y) * (x - from->x) / (to->x - from->x);
        EXPECT_NEAR (y, layout.beat.y (plannedBeat (layout.secondsAt (x))), 0.02) << x;
        ++checkedPoints;
    }
    EXPECT_GT (checkedPoints, 800);
}

TEST (Plot, AxesFitThePlan)
{
    // The beat axis reaches above the highest beat, far enough to show the band above it; the tone
    // axis spans the tone's values; a short session counts in seconds.
    struct Case
    {
        double beat, lowTone, highTone, seconds, beatTop;
    };
    for (const auto& c :
         { Case { 6.0, 150.0, 150.0, 2700.0, 10.0 }, Case { 20.0, 180.0, 220.0, 1800.0, 25.0 }, Case { 40.0, 100.0, 500.0, 30.0, 50.0 } })
    {
        SCOPED_TRACE (c.beat);
        SessionPlan plan;
        plan.seconds = c.seconds;
        plan.at = [c] (double t) { return PlanValues { t < c.seconds / 2 ? c.lowTone : c.highTone, c.beat, -24.0 }; };
        const PlotLayout layout (plan);
        EXPECT_EQ (layout.beat.high, c.beatTop);
        EXPECT_LT (layout.tone.low, c.lowTone);
        EXPECT_GT (layout.tone.high, c.highTone);
        const Image image (drawPlot (plan));
        EXPECT_NEAR (lineAt (image, layout.x (c.seconds / 4), layout.tone, PlotLayout::toneColour), layout.tone.y (c.lowTone), 1.0);
        EXPECT_NEAR (lineAt (image, layout.x (c.seconds * 3 / 4), layout.tone, PlotLayout::toneColour), layout.tone.y (c.highTone), 1.0);
    }
}

TEST (Plot, APlanWithoutTheParametersStillDraws)
{
    // Another plug-in has no tone, beat or level: the axes and title are drawn, without lines.
    SessionPlan plan;
    plan.title = "NanTone";
    plan.seconds = 10.0;
    plan.at = [] (double) {
        const auto nan = std::nan ("");
        return PlanValues { nan, nan, nan };
    };
    const Image image (drawPlot (plan));
    const PlotLayout layout (plan);
    EXPECT_TRUE (std::isnan (lineAt (image, layout.x (5.0), layout.beat, PlotLayout::beatColour)));
    EXPECT_TRUE (juce::parseXML (canvas::svgOf (drawPlot (plan))) != nullptr);
}

TEST (Plot, EveryLayerIsDrawnInItsOwnColour)
{
    // Two voices beside the instrument: pad holds 4 Hz, high glides from 30 Hz to 12 Hz; their levels
    // lie under the instrument's, the noise bed's at -50 dB takes the level axis down to -80, and the
    // music's gain of +3 dB up to +10.
    SessionPlan plan;
    plan.title = "Layers";
    plan.seconds = 600.0;
    plan.voices = { "pad", "high" };
    plan.noise = true;
    plan.mix = true;
    const auto highBeat = [] (double t) { return 30.0 - 18.0 * t / 600.0; };
    plan.at = [highBeat] (double t) {
        PlanValues v { 200.0, 10.0, -20.0 };
        v.voiceTones = { 150.0, 300.0 };
        v.voiceBeats = { 4.0, highBeat (t) };
        v.voiceLevels = { -30.0, -40.0 };
        v.noiseDb = -50.0;
        v.mixDb = 3.0;
        return v;
    };
    const PlotLayout layout (plan);
    EXPECT_EQ (layout.level.low, -80.0);
    EXPECT_EQ (layout.level.high, 10.0);
    EXPECT_EQ (layout.beat.high, 40.0);
    const Image image (drawPlot (plan));

    const auto pad = PlotLayout::voiceColour (0), high = PlotLayout::voiceColour (1);
    EXPECT_NE (pad, high);
    for (const auto t : { 60.0, 300.0, 540.0 })
    {
        SCOPED_TRACE (t);
        const auto x = layout.x (t);
        EXPECT_NEAR (lineAt (image, x, layout.beat, PlotLayout::beatColour), layout.beat.y (10.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.beat, pad), layout.beat.y (4.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.beat, high), layout.beat.y (highBeat (t)), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.tone, pad), layout.tone.y (150.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.tone, high), layout.tone.y (300.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.tone, PlotLayout::beatColour), layout.tone.y (200.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, PlotLayout::beatColour), layout.level.y (-20.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, pad), layout.level.y (-30.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, high), layout.level.y (-40.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, PlotLayout::noiseColour), layout.level.y (-50.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, PlotLayout::mixColour), layout.level.y (3.0), 1.0);
    }

    // The legend, above the beat panel on the right, shows every layer's colour.
    const auto inLegend = [&image, &layout] (juce::uint32 colour) {
        auto count = 0;
        for (auto y = 10; y < (int) layout.beat.top - 2; ++y)
            for (auto x = PlotLayout::width / 2; x < PlotLayout::width; ++x)
                count += distance (image.getPixelAt (x, y), Rgb (colour)) < 40 ? 1 : 0;
        return count;
    };
    for (const auto colour : { PlotLayout::beatColour, pad, high, PlotLayout::noiseColour, PlotLayout::mixColour })
        EXPECT_GT (inLegend (colour), 20) << Rgb (colour).toDisplayString();

    // The instrument alone has no legend.
    plan.voices.clear();
    plan.noise = plan.mix = false;
    const Image alone (drawPlot (plan));
    EXPECT_EQ (PlotLayout (plan).level.low, -60.0);
    auto marks = 0;
    for (auto y = 10; y < (int) layout.beat.top - 2; ++y)
        for (auto x = PlotLayout::width * 3 / 4; x < PlotLayout::width; ++x)
            marks += distance (alone.getPixelAt (x, y), Rgb (PlotLayout::background)) > 40 ? 1 : 0;
    EXPECT_EQ (marks, 0);
}

TEST (Plot, ATimelinesToneVoicesAreDrawnEachInItsOwnColourWithoutTheInstrument)
{
    // A tone whose beat descends from 10 Hz to 4 Hz over a minute at 200 Hz and -6 dB, over pink noise
    // at -20 dB; the plan is made from the score as the commands make it.
    using namespace timelines;
    Score score;
    score.plugin = juce::File (ZELVORA_BUNDLE);
    score.seconds = 60.0;
    score.title = "Descent over pink";
    score.tones = timelineOf ({ segment (0.0, 60.0, { voice (ToneKind::binaural, 200, 10, 0.5), voice (ToneKind::pink, 0, 0, 0.1) },
                                         { voice (ToneKind::binaural, 200, 4, 0.5) }) });
    score.tones.segments[0].to[1] = score.tones.segments[0].from[1];
    Session session (score, readStartingSettings (score), score.rate);
    const Engine engine (session.host, session.automation, session.total);
    const auto plan = planOf (score, score.title, engine, session.fades, score.rate);
    EXPECT_EQ (plan.voices, juce::StringArray ({ "tone 1", "pink 2" }));
    EXPECT_FALSE (plan.instrument);

    const PlotLayout layout (plan);
    const Image image (drawPlot (plan));
    const auto tone = PlotLayout::voiceColour (0), pink = PlotLayout::voiceColour (1);
    for (const auto t : { 6.0, 30.0, 54.0 })
    {
        SCOPED_TRACE (t);
        const auto x = layout.x (t);
        EXPECT_NEAR (lineAt (image, x, layout.beat, tone), layout.beat.y (10.0 - 6.0 * t / 60.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.tone, tone), layout.tone.y (200.0), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, tone), layout.level.y (20.0 * std::log10 (0.5)), 1.0);
        EXPECT_NEAR (lineAt (image, x, layout.level, pink), layout.level.y (-20.0), 1.0);
        // Noise has no pitch; the instrument does not play.
        EXPECT_TRUE (std::isnan (lineAt (image, x, layout.beat, pink)));
        EXPECT_TRUE (std::isnan (lineAt (image, x, layout.beat, PlotLayout::beatColour)));
    }
    // The legend names the voices, and not the instrument.
    auto instrumentInLegend = 0, toneInLegend = 0;
    for (auto y = 10; y < (int) layout.beat.top - 2; ++y)
        for (auto x = PlotLayout::width / 2; x < PlotLayout::width; ++x)
        {
            instrumentInLegend += distance (image.getPixelAt (x, y), Rgb (PlotLayout::beatColour)) < 40 ? 1 : 0;
            toneInLegend += distance (image.getPixelAt (x, y), Rgb (tone)) < 40 ? 1 : 0;
        }
    EXPECT_EQ (instrumentInLegend, 0);
    EXPECT_GT (toneInLegend, 20);
}
