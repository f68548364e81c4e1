// What both commands do around their own part: read the options and answer --help, hand them to the
// command, and turn a failure into its exit code with one line on stderr.
#pragma once

#include "cli/ExitCodes.h"
#include "cli/Options.h"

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

} // namespace session
