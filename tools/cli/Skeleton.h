// What both commands do around their own part: read the options and answer --help, hand them to the
// command, and turn a failure into its exit code with one line on stderr.
#pragma once

#include "cli/ExitCodes.h"
#include "cli/Options.h"

#include <atomic>
#include <functional>

namespace session
{
// The signal that asked the command to stop (SIGINT, SIGTERM or SIGHUP), or 0.
extern std::atomic<int> stopSignal;

// A command's own words in --help: its usage and what it does, before the options; its notes after.
struct HelpText
{
    const char* about;
    const char* notes;
};

juce::String helpText (Command, const HelpText&);

// A command's main: reads the arguments, shows --help, or else hands the options to `body`, whose
// result is the exit code. Any failure ends the command with its own code.
int runCommand (int argc, char** argv, Command, const HelpText&, const std::function<int (const Options&)>& body);

} // namespace session
