// The one place where the window meets the session engine: a session file (and the command line's
// options) read into options, set up as the commands set it up, drawn as --plot draws it, and
// prepared to play from any point as --from plays it. Everything else in the window sees only this.
#pragma once

#include "plot/Canvas.h"
#include "core/Failure.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace session
{
class Performance;
}

namespace player
{
// What the command line asks of the player, apart from the session.
struct CommandLine
{
    juce::String driver, device; // empty: not given
    int buffer = 0;
    bool loop = false;
    double stopFade = 1.0;
    double from = 0.0; // --from: where the first session opened starts
};

// The session at a moment, as the window shows it: NaN for a parameter the plug-in lacks; the level
// with the fades (minus infinity at silence).
struct Moment
{
    double tone, beat, levelDb;
};

// Where the session's time runs across the picture, in its pixels.
struct TimeAxis
{
    float left, right, top, bottom;
};

// A session opened to be shown: its picture, and its plan to ask at any moment.
class OpenedSession
{
public:
    virtual ~OpenedSession() = default;

    juce::File file;
    juce::String title;
    double seconds = 0.0;
    int rate = 48000; // the rate the session asks the device for
    session::canvas::Picture picture;
    TimeAxis axis {};
    // A session written in clock time (an SBaGen night programme): the clock at its start, in seconds
    // after midnight; none for a session of durations.
    std::optional<double> clockAtStart;

    virtual Moment at (double seconds) const = 0;
};

// A performance set up at a device's rate, from a point of the session on.
class PreparedRun
{
public:
    virtual ~PreparedRun() = default;
    virtual session::Performance& performance() = 0;

    int rate = 0, block = 0;
    juce::int64 from = 0, total = 0; // samples
    double stopFade = 1.0; // seconds
    bool loop = false;
};

class SessionSource
{
public:
    // `arguments`: the command line's options other than the session file, applied over every session
    // opened. Fails (session::Failure) with a usage error for options the player does not take.
    SessionSource (const juce::StringArray& arguments, const juce::File& workingDirectory);

    const CommandLine& commandLine() const { return line; }

    // Fails (session::Failure) with the commands' message for a file that cannot be played.
    std::unique_ptr<OpenedSession> open (const juce::File&) const;
    std::unique_ptr<PreparedRun> prepare (const juce::File&, double fromSeconds, bool loop, int rate) const;

    // The file's title as the library lists it: its first comment, or else its name.
    static juce::String titleOf (const juce::File&);
    // The extensions of the session files the commands read, as a wildcard list.
    static juce::String sessionPatterns();

private:
    juce::StringArray arguments;
    juce::File workingDirectory;
    CommandLine line;
};
} // namespace player
