// Numbers and times as users write them, on the command line and in session files, and times as the
// commands print them.
#pragma once

#include "core/Failure.h"

namespace session
{
// The sample rates the commands play at, and the music files they take, from telephone to the
// highest studio rate.
inline constexpr int minSessionRate = 8000, maxSessionRate = 384000;

// A number, written alone or followed by the given unit ("-18", "-18 dB"); fails with `code`, naming
// `what`, for anything else.
double parseNumber (const juce::String& text, Exit code, const juce::String& what, const juce::String& unit = {});

// A whole number from `low` to `high`, written in digits only; the message gives the range in `unit`.
int parseWholeNumber (const juce::String& text, Exit code, const juce::String& what, int low, int high, const juce::String& unit = {});

// Seconds, or H:MM:SS / M:SS with optional fractions of a second.
double parseTime (const juce::String& text, Exit code, const juce::String& what);
juce::String formatTime (double seconds);
} // namespace session
