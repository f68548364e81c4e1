// Exit codes and the one way a failure leaves the program: a Failure thrown up to main.
#pragma once

#include "Command.h"

#include <juce_core/juce_core.h>

namespace session
{
// Each kind of failure has its own exit code, so that scripts can tell them apart.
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

// What each code means to the user of each command: --help is made from this table, and a test holds
// the manual pages and the README to it.
struct ExitCode
{
    Exit code;
    int commands;
    const char* meaning;
    bool silent = false; // the failure prints nothing
};

inline constexpr ExitCode exitCodes[] = {
    { ok, forRender, "done" },
    { ok, forPlay, "played to the end" },
    { usageError, forBoth, "bad usage" },
    { pluginNotLoadable, forBoth, "plug-in missing or not loadable" },
    { notAnInstrument, forBoth, "plug-in is no instrument" },
    { unknownParameter, forBoth, "unknown parameter" },
    { valueOutOfRange, forBoth, "value outside the parameter's range" },
    { unknownPreset, forBoth, "unknown preset" },
    { badTiming, forRender, "bad length, rate, block size or fade" },
    { badTiming, forPlay, "bad length, rate, block size, buffer or fade" },
    { outputNotWritable, forRender, "output (or the --plot picture) not writable" },
    { outputNotWritable, forPlay, "the --plot picture cannot be written" },
    { outputExists, forRender, "output exists" },
    { stateFileError, forBoth, "state or preset file refused or unreadable" },
    { renderFailed, forRender, "render failed (samples not finite, or an internal error)" },
    { renderFailed, forPlay, "the plug-in played samples that are not finite numbers, or an internal error" },
    // what the reader asked for: there is nothing to report
    { readerGone, forRender, "the reader of standard output closed it (nothing is printed)", true },
    { deviceUnavailable, forPlay, "the audio device cannot be opened: no such device, no JACK server running" },
    { deviceLost, forPlay, "the device went away, or the audio layer failed, while playing" },
    { musicFileError, forBoth, "music file (--mix) missing, unreadable or not audio" },
    { sbgFileError, forBoth, "SBaGen session (.sbg) refused: a line it cannot read, a bound passed, its soundtrack missing" },
    { interrupted, forRender, "interrupted (Ctrl-C, or stopped by a signal)" },
    { interrupted, forPlay, "stopped (Ctrl-C, SIGTERM), after the stop fade" },
};

// The codes this command gives, in order, as a paragraph of its --help.
juce::String exitCodesHelp (Command);

// Whether a failure with this code is reported, or ends the program without a word.
bool printsFailure (int code);

struct Failure
{
    Exit code;
    juce::String message;
};

[[noreturn]] inline void fail (Exit code, const juce::String& message) { throw Failure { code, message }; }
} // namespace session
