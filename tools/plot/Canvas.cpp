/*
 * Renders a picture's marks with cairo into a PNG or SVG held in a string, and measures text. Both
 * outputs go through paint, which calls the draw overload for each mark in list order, so later
 * marks cover earlier ones. textWidth and the text drawing share setFont and advance, which keeps
 * measured and drawn widths equal. An empty string from pngOf or svgOf means that rendering
 * failed.
 */
#include "plot/Canvas.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <memory>

namespace session::canvas
{
namespace
{
// One family, installed with the tests' fonts (fonts-dejavu-core), so that pictures come out the same
// on every machine that has it; fontconfig picks the nearest face elsewhere.
constexpr auto family = "DejaVu Sans";

using Context = std::unique_ptr<cairo_t, decltype (&cairo_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype (&cairo_surface_destroy)>;

void setColour (cairo_t* cr, Argb c)
{
    // 0xff0f8f84 gives red 15/255, green 143/255, blue 132/255 and alpha 1.
    const auto part = [c] (int shift) { return (double) ((c >> shift) & 0xff) / 255.0; };
    cairo_set_source_rgba (cr, part (16), part (8), part (0), part (24));
}

// Unhinted outlines on whole-pixel advances: letters sit evenly on the PNG's pixels, and a text is
// as wide there as in the SVG, and as textWidth says.
void setFont (cairo_t* cr, float size, bool bold)
{
    cairo_select_font_face (cr, family, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size (cr, size);
    const std::unique_ptr<cairo_font_options_t, decltype (&cairo_font_options_destroy)> options (cairo_font_options_create(),
                                                                                                 cairo_font_options_destroy);
    cairo_font_options_set_hint_style (options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics (options.get(), CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias (options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options (cr, options.get());
}

double advance (cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents (cr, text.c_str(), &extents);
    // The advance, not the ink's width, so spaces at the ends count. The font must be set on the
    // context first.
    return extents.x_advance;
}

void draw (cairo_t* cr, const Fill& f)
{
    setColour (cr, f.colour);
    cairo_rectangle (cr, f.box.x, f.box.y, f.box.width, f.box.height);
    cairo_fill (cr);
}

void draw (cairo_t* cr, const Frame& f)
{
    setColour (cr, f.colour);
    cairo_set_line_width (cr, 1.0);
    // A stroke lies half to either side of its path, so the path runs half a pixel inside: a box
    // from 10 to 110 is traced from 10.5 to 109.5 and its ink stays within the box.
    cairo_rectangle (cr, f.box.x + 0.5, f.box.y + 0.5, f.box.width - 1.0, f.box.height - 1.0);
    cairo_stroke (cr);
}

void draw (cairo_t* cr, const Line& l)
{
    if (l.points.size() < 2)
        return;
    cairo_save (cr);
    cairo_rectangle (cr, l.within.x, l.within.y, l.within.width, l.within.height);
    // Clipping also clears the path; otherwise the rectangle would be stroked with the line. The
    // restore below lifts the clip for the next mark.
    cairo_clip (cr);
    cairo_move_to (cr, l.points.front().x, l.points.front().y);
    for (auto p = l.points.begin() + 1; p != l.points.end(); ++p)
        cairo_line_to (cr, p->x, p->y);
    setColour (cr, l.colour);
    cairo_set_line_width (cr, l.thickness);
    cairo_set_line_join (cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke (cr);
    cairo_restore (cr);
}

void draw (cairo_t* cr, const Dot& d)
{
    // White first: a dot of radius 4 lies on a disc of 5.5, which leaves a ring of 1.5.
    for (const auto& [radius, colour] : { std::pair { d.radius + 1.5f, Argb { 0xffffffff } }, std::pair { d.radius, d.colour } })
    {
        // A text drawn earlier leaves a current point, which cairo_restore does not undo, and the
        // arc would be joined to it by a line.
        cairo_new_sub_path (cr);
        cairo_arc (cr, d.at.x, d.at.y, radius, 0.0, 2.0 * M_PI);
        setColour (cr, colour);
        cairo_fill (cr);
    }
}

void draw (cairo_t* cr, const Text& t)
{
    cairo_save (cr);
    setFont (cr, t.size, t.bold);
    cairo_translate (cr, t.at.x, t.at.y);
    if (t.turned)
        cairo_rotate (cr, -M_PI / 2.0);
    // A text 80 wide starts at 0, -40 or -80 for an align of -1, 0 or 1. The offset comes after
    // the turn, so it runs along the text.
    cairo_move_to (cr, -advance (cr, t.text) * (t.align + 1) / 2.0, 0.0);
    setColour (cr, t.colour);
    cairo_show_text (cr, t.text.c_str());
    cairo_restore (cr);
}

cairo_status_t append (void* to, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*> (to)->append (reinterpret_cast<const char*> (data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool paint (cairo_surface_t* surface, const Picture& picture)
{
    const Context cr (cairo_create (surface), cairo_destroy);
    for (const auto& mark : picture.marks)
        std::visit ([&cr] (const auto& m) { draw (cr.get(), m); }, mark);
    // An error stays in the context and turns later calls into no-ops, so one look at the end
    // covers every mark.
    return cairo_status (cr.get()) == CAIRO_STATUS_SUCCESS;
}

std::string escaped (const std::string& text)
{
    std::string out;
    for (const auto c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string (1, c);
    return out;
}
} // namespace

float textWidth (const std::string& text, float size, bool bold)
{
    const Surface surface (cairo_image_surface_create (CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy);
    const Context cr (cairo_create (surface.get()), cairo_destroy);
    setFont (cr.get(), size, bold);
    return (float) advance (cr.get(), text);
}

std::string pngOf (const Picture& picture)
{
    // The surface starts out black, so the picture's own marks must paint its background.
    const Surface surface (cairo_image_surface_create (CAIRO_FORMAT_RGB24, picture.width, picture.height), cairo_surface_destroy);
    std::string png;
    if (! paint (surface.get(), picture) || cairo_surface_write_to_png_stream (surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
        return {};
    return png;
}

std::string svgOf (const Picture& picture)
{
    std::string svg;
    {
        // The string is declared outside this block because the surface writes to it until it is
        // finished.
        const Surface surface (cairo_svg_surface_create_for_stream (append, &svg, picture.width, picture.height), cairo_surface_destroy);
        // Sizes in the SVG's own units, which viewers show as pixels, as the PNG is.
        cairo_svg_surface_set_document_unit (surface.get(), CAIRO_SVG_UNIT_USER);
        if (! paint (surface.get(), picture))
            return {};
        // Writes the rest of the document; asking for the status earlier would miss an error in
        // that last part.
        cairo_surface_finish (surface.get());
        if (cairo_surface_status (surface.get()) != CAIRO_STATUS_SUCCESS)
            return {};
    }
    const auto root = svg.find ("<svg");
    const auto end = root == std::string::npos ? root : svg.find ('>', root);
    if (end == std::string::npos)
        return {};
    // Goes right after the root's opening tag, past any XML declaration, and is escaped because a
    // title may hold characters that XML reserves.
    return svg.insert (end + 1, "\n<title>" + escaped (picture.title) + "</title>");
}
} // namespace session::canvas
