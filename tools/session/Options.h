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

// The two commands read the same options and session files; each has a few of its own.
enum class Command
{
    render,
    play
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

    // --plot: a picture of the plan; its title is the first session file's first comment, or its name.
    juce::File plot;
    juce::String title;

    // zelvora-render: OUTPUT "-" is standard output, in the format --type names ("" for WAV).
    bool toStandardOutput = false;
    juce::String type;

    // zelvora-play: the audio layer and device, its period (0: the device's default), playing on
    // after the end, and the fade that Ctrl-C starts.
    juce::String driver = "alsa", device;
    bool listDevices = false, loop = false;
    int buffer = 0;
    double stopFade = 1.0;
};

// Bounds on what a session may hold, far above any session a person writes.
inline constexpr juce::int64 maxSessionFileBytes = 1024 * 1024;
inline constexpr size_t maxPoints = 10000;

// Without --plugin: beside the command as the package installs it, the build tree the command was
// built in, then the folders where VST3 hosts on Linux look.
juce::File defaultBundle();

// Reads the command line (and the session files it names, whose options come first). Fails with a
// usage or timing error naming the file and line where a session file holds the mistake. An option
// of the other command is a mistake on the command line; in a session file, which both commands
// read, it is passed over.
Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory, Command = Command::render);

// Seconds, or H:MM:SS / M:SS with optional fractions of a second.
double parseTime (const juce::String& text, Exit code, const juce::String& what);
juce::String formatTime (double seconds);

// A number, written alone or followed by the given unit ("-18", "-18 dB").
double parseNumber (const juce::String& text, Exit code, const juce::String& what, const juce::String& unit = {});

// The options this command takes, one per line as --help lists them.
juce::String optionsHelp (Command);
} // namespace session
