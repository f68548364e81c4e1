// What each exit code means to the user of each command: --help is made from this table, and a test
// holds the manual pages and the commands' manual (docs/manual.md) to it.
#pragma once

#include "cli/Command.h"
#include "core/Failure.h"

namespace session
{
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
    { outputNotWritable, forRender, "an output (the file, a saved state or preset, the --plot picture) not writable" },
    { outputNotWritable, forPlay, "the --plot picture cannot be written" },
    { outputExists, forRender, "an output exists" },
    { outputExists, forPlay, "the --plot picture exists" },
    { stateFileError, forBoth, "state or preset file refused or unreadable" },
    { renderFailed, forRender, "render failed (samples not finite, or an internal error)" },
    { renderFailed, forPlay, "the plug-in played samples that are not finite numbers, or an internal error" },
    // what the reader asked for: there is nothing to report
    { readerGone, forRender, "the reader of standard output closed it (nothing is printed)", true },
    { deviceUnavailable, forPlay, "the audio device cannot be opened: no such device, no JACK server running" },
    { deviceLost, forPlay, "the device went away, or the audio layer failed, while playing" },
    { musicFileError, forBoth, "music file (--mix) missing, unreadable or not audio" },
    { sbgFileError, forBoth, "SBaGen session (.sbg) refused: a line it cannot read, a bound passed, its soundtrack missing or not audio" },
    { interrupted, forRender, "interrupted (Ctrl-C, or stopped by a signal)" },
    { interrupted, forPlay, "stopped (Ctrl-C, SIGTERM), after the stop fade" },
};

// The codes this command gives, in order, as a paragraph of its --help.
juce::String exitCodesHelp (Command);

// Whether a failure with this code is reported, or ends the program without a word.
bool printsFailure (int code);

} // namespace session
