// Exit codes and the one way a failure leaves the program: a Failure thrown up to main.
#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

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
    readerGone = 13,         // zelvora-render: the reader of standard output closed it
    deviceUnavailable = 14,  // zelvora-play: the audio device cannot be opened
    deviceLost = 15,         // zelvora-play: the device went away or the audio layer failed while playing
    interrupted = 130,  // 128 + SIGINT, as shells report it
};

struct Failure
{
    Exit code;
    juce::String message;
};

[[noreturn]] inline void fail (Exit code, const juce::String& message) { throw Failure { code, message }; }

// A failure as one line on stderr, whatever the message holds: it may quote a whole line of a file.
inline void printFailure (const char* command, const juce::String& message)
{
    auto line = message.replaceCharacters ("\r\n", "  ").trim();
    if (line.length() > 400)
        line = line.substring (0, 400) + "...";
    std::cerr << command << ": " << line << "\n";
}
} // namespace session
