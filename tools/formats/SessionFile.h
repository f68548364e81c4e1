// Session files: the commands' options, one per line without its dashes ("seconds 20:00",
// "glide 10:00 binauralFreq=6"), with # comments.
#pragma once

#include "core/Failure.h"

#include <optional>
#include <vector>

namespace session
{
// Bounds on what a session may hold, far above any session a person writes.
inline constexpr juce::int64 maxSessionFileBytes = 1024 * 1024;
inline constexpr size_t maxPoints = 10000;

struct SessionLine
{
    Origin origin;
    juce::String name; // the option, without dashes
    juce::String rest; // what follows it, trimmed

    // The line's values for an option that takes `count` of them: none, the rest unquoted, or its first
    // word and the rest after it; nothing if the line holds fewer or more.
    std::optional<juce::StringArray> values (int count) const;
};

struct SessionFile
{
    juce::String title; // its first comment, or else its name
    juce::File folder; // file names in it are taken from here
    std::vector<SessionLine> lines;
};

// Fails with a usage error for a file that is missing, no regular file, too large to be a session,
// or no text (a NUL byte, bytes that are no UTF-8), naming the line.
SessionFile readSessionFile (const juce::File&, const juce::String& shownName);

// A value may be quoted, to keep spaces at its ends or out of habit.
juce::String unquote (const juce::String&);
} // namespace session
