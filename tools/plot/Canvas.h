// A picture as a list of marks, and the one painter that puts them into a PNG or an SVG file:
// cairo draws the same marks onto either surface, so the two files never drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace session::canvas
{
using Argb = std::uint32_t; // 0xAARRGGBB

struct Point
{
    float x, y;
};

struct Box
{
    float x, y, width, height;
};

struct Fill
{
    Box box;
    Argb colour;
};

// A one-pixel outline just inside the box.
struct Frame
{
    Box box;
    Argb colour;
};

// Cut off at the edges of `within`.
struct Line
{
    std::vector<Point> points;
    Argb colour;
    float thickness;
    Box within;
};

// A filled disc in a white ring, which keeps it apart from the line beneath.
struct Dot
{
    Point at;
    float radius;
    Argb colour;
};

// Set on the baseline through `at`; align: -1 starts, 0 centres, 1 ends at `at`; a turned text reads
// upwards, turned a quarter left about `at`.
struct Text
{
    std::string text; // UTF-8
    Point at;
    float size;
    bool bold;
    int align;
    Argb colour;
    bool turned = false;
};

using Mark = std::variant<Fill, Frame, Line, Dot, Text>;

struct Picture
{
    int width, height;
    std::string title; // the SVG's <title> as well, since its words are drawn as outlines
    std::vector<Mark> marks; // each over the ones before
};

// The advance of a text in the picture's font, the same on either surface.
float textWidth (const std::string& text, float size, bool bold);

// The file's bytes; empty if cairo could not draw it.
std::string pngOf (const Picture&);
std::string svgOf (const Picture&);
} // namespace session::canvas
