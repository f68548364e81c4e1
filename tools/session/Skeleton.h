// What both commands do around their own part: read the options and answer --help, set up the session
// (the plug-in loaded, its starting settings applied, the points as automation, the fades), and turn a
// failure into its exit code with one line on stderr.
#pragma once

#include "Automation.h"
#include "Fades.h"
#include "Layers.h"
#include "Settings.h"

#include <atomic>
#include <functional>

namespace session
{
// The signal that asked the command to stop (SIGINT, SIGTERM or SIGHUP), or 0; and how many such
// signals came (a second asks not to wait for the fade).
extern std::atomic<int> stopSignal;
extern std::atomic<int> stopRequests;

// Whether standard output was closed when the command started (as under some daemons): it is then
// /dev/null, so that no descriptor opened later takes its number, and nothing may be written to it.
bool standardOutputWasClosed();

// Fails, before anything is loaded, unless every file the options would write may be written
// (checkReplaceable), none of them an input.
void checkOutputs (const Options&);

// A command's own words in --help: its usage and what it does, before the options; its notes after.
struct HelpText
{
    const char* about;
    const char* notes;
};

juce::String helpText (Command, const HelpText&);

// A command's main: reads the arguments, shows --help, or else hands the options to `body`, whose
// result is the exit code. Any failure ends the command with its own code. Standard input, output
// and error are open from here on, if only onto /dev/null.
int runCommand (int argc, char** argv, Command, const HelpText&, const std::function<int (const Options&)>& body);

// The line a failure ends a command with, on stderr, for a command that cannot wait for runCommand
// to print it; returns the code.
int reportFailure (Command, int code, const juce::String& message);

// The session set up to play at `rate`: the plug-in loaded once per voice with the settings it starts
// from, the other layers, the points as automation with its values where it starts (--from) brought to
// them, and the fades. Fails before the first sample when the layers could pass full scale together.
struct Session
{
    Session (const Options&, const StartingSettings&, int rate);

    const Options& options;
    const int rate;
    const juce::int64 total;
    const juce::int64 from; // where it starts playing: 0, or where --from resumes it
    Layers layers;
    OfflineHost& host; // the first voice, whose settings the state and preset files hold
    Automation automation;
    const Fades fades;
};
} // namespace session
