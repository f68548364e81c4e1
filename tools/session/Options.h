// What the user asked for: command-line options and session files, read into one set of options.
#pragma once

#include "Command.h"
#include "Glide.h"
#include "Numbers.h"
#include "SessionFile.h"
#include "Speakers.h"

#include "Noise.h"

#include <vector>

namespace session
{
struct Setting
{
    juce::String id, value;
    Origin origin;
};

// A point in time for one parameter: a step (--at) or the end of a glide (--glide) of some shape.
struct Point
{
    double seconds = 0.0;
    juce::String id, value;
    bool glide = false;
    GlideShape shape = GlideShape::straight;
    Origin origin;
};

// The longest fade that Ctrl-C starts in zelvora-play.
inline constexpr double maxStopFadeSeconds = 60.0;

struct Options
{
    juce::File plugin; // none: the default bundle (Bundle.h)
    double seconds = 30.0;
    int rate = 48000;
    int block = 512;
    int bits = 0; // 0: the format's default
    int quality = -1; // -1: the format's default
    juce::String preset;
    Origin presetOrigin;
    std::vector<Setting> settings;
    std::vector<Point> points;
    double fadeIn = 0.0, fadeOut = 0.0;
    Speakers speakers = Speakers::headphones;
    double from = 0.0; // --from: where playing starts, to resume an interrupted session
    juce::File loadState, saveState, loadPreset, savePreset, output;
    bool force = false, quiet = false, help = false;

    // The layers beside the instrument: further voices by name, and the noise bed's colour ("" for
    // none) and seed.
    juce::StringArray voices;
    juce::String noise;
    std::uint64_t seed = defaultNoiseSeed;
    juce::File mix; // music under the beats; none when empty

    // --plot: a picture of the plan; its title is the first session file's first comment, or its name.
    juce::File plot;
    juce::String title;
    std::vector<juce::File> sessionFiles; // as read, for the outputs to be held apart from them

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

// Reads the command line (and the session files it names, whose options come first). Fails with a
// usage or timing error naming the file and line where a session file holds the mistake. An option
// of the other command is a mistake on the command line. A session file holds only the options that
// describe what is heard; any other in it is a mistake.
Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory, Command = Command::render);

// Every file the options read: no output may be one of them.
std::vector<juce::File> inputFiles (const Options&);

// The options this command takes, one per line as --help lists them.
juce::String optionsHelp (Command);
} // namespace session
