// What the user asked for: command-line options and session files, read into one set of options.
#pragma once

#include "cli/Command.h"
#include "core/Numbers.h"
#include "formats/SessionFile.h"
#include "session/Score.h"

namespace session
{
// The score, and what only a command does with it: where the render goes and in which format, what
// is saved, drawn or printed, and the player's device.
// The longest fade that Ctrl-C starts in zelvora-play.
inline constexpr double maxStopFadeSeconds = 60.0;

struct Options : Score
{
    int bits = 0; // 0: the format's default
    int quality = -1; // -1: the format's default
    juce::File saveState, savePreset, output;
    bool force = false, quiet = false, help = false;

    // --plot: a picture of the plan.
    juce::File plot;

    // zelvora-render: OUTPUT "-" is standard output, in the format --type names ("" for WAV).
    bool toStandardOutput = false;
    juce::String type;

    // zelvora-play: the audio layer and device, its period (0: the device's default), playing on
    // after the end, and the fade that Ctrl-C starts.
    juce::String driver = "alsa", device;
    bool driverGiven = false; // for the window, which otherwise takes the one chosen last time
    bool listDevices = false, loop = false;
    int buffer = 0;
    double stopFade = 1.0;

    std::vector<juce::File> sessionFiles; // as read, for the outputs to be held apart from them
    juce::File sbgFile; // an SBaGen session among them, read once the command line is known
    juce::StringArray notes; // what the listener should know of how a session file is played
};

// The extensions of the session files --session reads, as juce::File::hasFileExtension takes them.
inline constexpr const char* sessionFileExtensions = "session;sbg";

// The picture's title: the score's, or else the picture's file name.
juce::String plotTitle (const Options&);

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
