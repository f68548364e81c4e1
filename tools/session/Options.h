// What the user asked for: command-line options and session files, read into one set of options.
#pragma once

#include "Failure.h"

#include <vector>

namespace session
{
// Where a setting came from, for error messages: "session.txt:12: " in a file, empty on the command line.
using Origin = juce::String;

struct Setting
{
    juce::String id, value;
    Origin origin;
};

// A point in time for one parameter: a step (--at) or the end of a glide (--glide).
struct Point
{
    double seconds = 0.0;
    juce::String id, value;
    bool glide = false;
    Origin origin;
};

struct Options
{
    juce::File plugin;
    double seconds = 30.0;
    int rate = 48000;
    int block = 512;
    int bits = 0;      // 0: the format's default
    int quality = -1;  // -1: the format's default
    juce::String preset;
    Origin presetOrigin;
    std::vector<Setting> settings;
    std::vector<Point> points;
    double fadeIn = 0.0, fadeOut = 0.0;
    juce::File loadState, saveState, loadPreset, savePreset, output;
    bool force = false, quiet = false, help = false;
};

// Reads the command line (and the session files it names, whose options come first). Fails with a
// usage or timing error naming the file and line where a session file holds the mistake.
Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory);

// Seconds, or H:MM:SS / M:SS with optional fractions of a second.
double parseTime (const juce::String& text, Exit code, const juce::String& what);
juce::String formatTime (double seconds);

// A number, written alone or followed by the given unit ("-18", "-18 dB").
double parseNumber (const juce::String& text, Exit code, const juce::String& what, const juce::String& unit = {});

juce::String helpText (int block, int rate);
} // namespace session
