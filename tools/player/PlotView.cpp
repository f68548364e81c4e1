/*
 * Draws a session's picture with a hover line and the play position on top, and turns mouse
 * positions into seek times. paint renders the marks into a cached image, which show and resized
 * drop, and lays the overlays over it. xFor and secondsAt are inverses over one inset area, so the
 * picture, the overlays and the clicks agree on where a time lies. The session is held by pointer:
 * its owner must call show with another, or with null, before destroying it.
 */
#include "player/PlotView.h"

#include "core/Numbers.h"
#include "player/Style.h"

#include <cmath>

namespace player
{
namespace canvas = session::canvas;

namespace
{
juce::Colour colourOf (canvas::Argb argb) { return juce::Colour ((juce::uint32) argb); }

// The picture's font, as cairo draws it.
juce::Font fontOf (float size, bool bold)
{
    return juce::Font (juce::FontOptions ("DejaVu Sans", size, bold ? juce::Font::bold : juce::Font::plain));
}

constexpr int cursorHalfWidth = 10;
} // namespace

PlotView::PlotView()
{
    setTitle ("Session picture");
    setDescription ("The beat over its bands, the tone and the level over the session's time; click or drag to play from there");
    setWantsKeyboardFocus (false);
    // Holds because paint begins by filling the whole component with an opaque colour; a paint
    // that left gaps would show stale pixels there.
    setOpaque (true);
}

// The cache must go here, since paint compares only the density and would keep showing the
// previous session. The hover time belonged to the old session's length; the play position stays
// until setPosition changes it.
void PlotView::show (const OpenedSession* s)
{
    session = s;
    cache = {};
    hover = std::numeric_limits<double>::quiet_NaN();
    repaint();
}

juce::Rectangle<float> PlotView::pictureArea() const { return getLocalBounds().toFloat().reduced (1.0f); }

// With a picture 1000 wide, an axis from 100 to 900 and an area 500 wide starting at 1, half the
// session lies at 1 + 0.5 * (100 + 0.5 * 800) = 251. A session without length gives 0 instead of a
// division by zero.
float PlotView::xFor (double seconds) const
{
    if (session == nullptr || session->seconds <= 0.0)
        return 0.0f;
    const auto area = pictureArea();
    const auto sx = area.getWidth() / (float) session->picture.width;
    const auto& a = session->axis;
    return area.getX() + sx * (a.left + (float) (seconds / session->seconds) * (a.right - a.left));
}

// The reverse of the example in xFor: 251 gives (250 / 0.5 - 100) / 800 = 0.5 of the session.
// Clicks in the margins beside the axis are held to the start or the end.
double PlotView::secondsAt (float x) const
{
    if (session == nullptr)
        return 0.0;
    const auto area = pictureArea();
    const auto sx = area.getWidth() / (float) session->picture.width;
    const auto& a = session->axis;
    return juce::jlimit (0.0, session->seconds, (double) ((x - area.getX()) / sx - a.left) / (a.right - a.left) * session->seconds);
}

juce::Rectangle<int> PlotView::stripAround (double seconds) const
{
    if (std::isnan (seconds))
        return {};
    const auto x = juce::roundToInt (xFor (seconds));
    // The extra 60 on either side make room for the hover label, which is centred on the line: x =
    // 251 gives 181 to 321.
    return { x - cursorHalfWidth - 60, 0, 2 * cursorHalfWidth + 120, getHeight() };
}

void PlotView::setPosition (double seconds)
{
    // NaN never equals itself, so hidden staying hidden needs its own test.
    if (juce::exactlyEqual (seconds, position) || (std::isnan (seconds) && std::isnan (position)))
        return;
    // Only the strips the position leaves and enters, and only when it moved by a pixel or more.
    if (! std::isnan (seconds) && ! std::isnan (position) && std::abs (xFor (seconds) - xFor (position)) < 0.5f)
    {
        position = seconds;
        return;
    }
    // Taken before the position changes, or the old cursor would stay on screen. A hidden position
    // gives an empty strip, which the union ignores.
    const auto before = stripAround (position);
    position = seconds;
    repaint (before.getUnion (stripAround (position)).withY (0).withHeight (getHeight()));
}

void PlotView::resized() { cache = {}; }

void PlotView::drawPicture (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& picture = session->picture;
    const auto sx = area.getWidth() / (float) picture.width, sy = area.getHeight() / (float) picture.height;
    // Boxes and points stretch by each axis's own factor, while strokes, dots and letters take the
    // smaller one and keep their shape: 1000 x 500 into 500 x 400 gives 0.5 and 0.8, so a dot of
    // radius 4 becomes a circle of radius 2.
    const auto s = juce::jmin (sx, sy);
    const auto map = [&] (canvas::Point p) { return juce::Point<float> (area.getX() + p.x * sx, area.getY() + p.y * sy); };
    const auto box = [&] (canvas::Box b) {
        return juce::Rectangle<float> (area.getX() + b.x * sx, area.getY() + b.y * sy, b.width * sx, b.height * sy);
    };

    for (const auto& mark : picture.marks)
    {
        if (const auto* fill = std::get_if<canvas::Fill> (&mark))
        {
            g.setColour (colourOf (fill->colour));
            g.fillRect (box (fill->box));
        }
        else if (const auto* frame = std::get_if<canvas::Frame> (&mark))
        {
            g.setColour (colourOf (frame->colour));
            g.drawRect (box (frame->box), 1.0f);
        }
        else if (const auto* line = std::get_if<canvas::Line> (&mark))
        {
            juce::Path path;
            for (size_t i = 0; i < line->points.size(); ++i)
                i == 0 ? path.startNewSubPath (map (line->points[i])) : path.lineTo (map (line->points[i]));
            // The clip keeps the curve inside its own box and must end with this mark, or the
            // following ones would be cut too.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (box (line->within).getSmallestIntegerContainer());
            g.setColour (colourOf (line->colour));
            g.strokePath (path, juce::PathStrokeType (line->thickness * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else if (const auto* dot = std::get_if<canvas::Dot> (&mark))
        {
            const auto at = map (dot->at);
            const auto r = dot->radius * s;
            g.setColour (juce::Colours::white);
            g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 1.5f * s), 2.0f * (r + 1.5f * s)).withCentre (at));
            g.setColour (colourOf (dot->colour));
            g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (at));
        }
        else if (const auto* text = std::get_if<canvas::Text> (&mark))
        {
            const auto font = fontOf (text->size * s, text->bold);
            const auto string = juce::String::fromUTF8 (text->text.c_str());
            const auto width = juce::GlyphArrangement::getStringWidth (font, string);
            const auto at = map (text->at);
            const auto x0 = text->align < 0 ? 0.0f : text->align == 0 ? -width / 2.0f : -width;
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, string, x0, 0.0f);
            g.setColour (colourOf (text->colour));
            // Turned about the origin before it is moved, so that the text pivots on its own
            // anchor; moving first would swing it around the component's corner.
            glyphs.draw (g,
                         (text->turned ? juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi) : juce::AffineTransform())
                             .translated (at));
        }
    }
}

void PlotView::paint (juce::Graphics& g)
{
    g.fillAll (style::card);
    if (session == nullptr)
    {
        g.setColour (style::faintText);
        g.setFont (juce::FontOptions (17.0f));
        g.drawFittedText ("Open a session, drop one here, or pick one from the library.", getLocalBounds().reduced (20),
                          juce::Justification::centred, 2);
        return;
    }

    // The picture at the screen's density, drawn again only when the size or the density changes.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! cache.isValid() || ! juce::approximatelyEqual (scale, cacheScale))
    {
        cacheScale = scale;
        // 800 x 400 at a density of 1.25 becomes 1000 x 500 pixels. At least one pixel each way
        // keeps the image valid for an empty component.
        cache = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), true);
        juce::Graphics drawing (cache);
        drawing.addTransform (juce::AffineTransform::scale (scale));
        drawing.fillAll (style::card);
        drawPicture (drawing, pictureArea());
    }
    g.drawImage (cache, getLocalBounds().toFloat());

    const auto& a = session->axis;
    const auto area = pictureArea();
    const auto sy = area.getHeight() / (float) session->picture.height;
    const auto top = area.getY() + a.top * sy, bottom = area.getY() + a.bottom * sy;

    if (! std::isnan (hover))
    {
        const auto x = xFor (hover);
        g.setColour (style::ink.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, top, 1.0f, bottom - top));
        const auto label = session::formatTime (std::floor (hover));
        const auto font = fontOf (12.0f, false);
        const auto w = juce::GlyphArrangement::getStringWidth (font, label) + 10.0f;
        const auto box = juce::Rectangle<float> (x - w / 2.0f, bottom - 20.0f, w, 18.0f);
        g.setColour (style::ink.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (label, box, juce::Justification::centred, false);
    }
    if (! std::isnan (position))
    {
        const auto x = xFor (position);
        g.setColour (style::cursor.withAlpha (0.18f));
        g.fillRect (juce::Rectangle<float> (x - 4.0f, top, 8.0f, bottom - top));
        g.setColour (style::cursor);
        g.fillRect (juce::Rectangle<float> (x - 1.0f, top, 2.0f, bottom - top));
        juce::Path head;
        head.addTriangle (x - 6.0f, top - 8.0f, x + 6.0f, top - 8.0f, x, top);
        g.fillPath (head);
    }
}

void PlotView::seekTo (const juce::MouseEvent& e, bool done)
{
    if (session == nullptr || ! onSeek)
        return;
    // A click lands on whole seconds where a pixel spans half a second or more, else on tenths:
    // times a listener can read back and give to --from.
    const auto perPixel = session->seconds / juce::jmax (1.0f, xFor (session->seconds) - xFor (0.0));
    // 1800 s over 900 pixels is 2 s a pixel and steps by 1; 300 s over 900 is 0.33 and steps by
    // 0.1.
    const auto step = perPixel >= 0.5 ? 1.0 : 0.1;
    // Rounding can pass the end: in a session of 1000.6 s it gives 1001, which is held to 1000.6.
    onSeek (juce::jmin (session->seconds, std::round (secondsAt (e.position.x) / step) * step), done);
}

// A plain click therefore calls onSeek at least twice, first as a preview and then with the final
// time.
void PlotView::mouseDown (const juce::MouseEvent& e) { seekTo (e, false); }
void PlotView::mouseDrag (const juce::MouseEvent& e) { seekTo (e, false); }
void PlotView::mouseUp (const juce::MouseEvent& e) { seekTo (e, true); }

void PlotView::mouseMove (const juce::MouseEvent& e)
{
    if (session == nullptr)
        return;
    const auto before = stripAround (hover);
    hover = secondsAt (e.position.x);
    repaint (before.getUnion (stripAround (hover)));
}

void PlotView::mouseExit (const juce::MouseEvent&)
{
    // Must come before the hover is cleared, since NaN has no strip; the painting itself happens
    // later and finds no hover line.
    repaint (stripAround (hover));
    hover = std::numeric_limits<double>::quiet_NaN();
}

std::unique_ptr<juce::AccessibilityHandler> PlotView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}
} // namespace player
