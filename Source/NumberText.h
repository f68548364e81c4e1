#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>

// Numbers written as text, by a host's text field, a user in the window or a saved state: the
// leading decimal number, as the framework reads one, but text with no number in front is no number
// (not 0, the loudest level), and neither is a NaN or a number beyond a double. An infinity is kept;
// callers hold it to their range or refuse it.
inline std::optional<double> readLeadingNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto* p = utf8.data();
    const auto* end = p + utf8.size();

    while (p != end && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const auto negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    if (p == end || *p == '-' || *p == '+')
        return std::nullopt;

    auto value = 0.0;
    if (std::from_chars (p, end, value).ec != std::errc() || std::isnan (value))
        return std::nullopt;

    return negative ? -value : value;
}
