// Failures and the one way one leaves the program: a Failure thrown up to the command's main. Each
// kind has its own exit code, so that scripts can tell them apart; what each means to the user of each
// command is the commands' own table (cli/ExitCodes.h).
#pragma once

#include <juce_core/juce_core.h>

namespace session
{
// Where a setting came from, for error messages: "session.txt:12: " in a file, empty on the command line.
using Origin = juce::String;

enum Exit
{
    ok = 0,
    usageError = 2,
    pluginNotLoadable = 3,
    notAnInstrument = 4,
    unknownParameter = 5,
    valueOutOfRange = 6,
    unknownPreset = 7,
    badTiming = 8,
    outputNotWritable = 9,
    outputExists = 10,
    stateFileError = 11,
    renderFailed = 12,
    readerGone = 13,
    deviceUnavailable = 14,
    deviceLost = 15,
    musicFileError = 16,
    sbgFileError = 17,
    interrupted = 130, // 128 + SIGINT, as shells report it
};

struct Failure
{
    Exit code;
    juce::String message;
};

[[noreturn]] inline void fail (Exit code, const juce::String& message) { throw Failure { code, message }; }
} // namespace session
