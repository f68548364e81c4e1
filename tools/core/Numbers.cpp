#include "core/Numbers.h"

#include <cmath>
#include <cstdlib>

namespace session
{
double parseNumber (const juce::String& text, Exit code, const juce::String& what, const juce::String& unit)
{
    auto trimmed = text.trim();
    if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
        trimmed = trimmed.dropLastCharacters (unit.length()).trim();

    // The whole text must be the number: "12abc" and "1.2.3" are mistakes, not 12 and 1.2.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = utf8.empty() || ! trimmed.containsOnly ("0123456789.-+eE") ? 0.0 : std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || utf8.empty() || ! std::isfinite (value))
        fail (code, what + " is not a number: " + text);
    return value;
}

int parseWholeNumber (const juce::String& text, Exit code, const juce::String& what, int low, int high, const juce::String& unit)
{
    const auto mistake = [&] {
        fail (code,
              what + " must be a whole number from " + juce::String (low) + " to " + juce::String (high)
                  + (unit.isEmpty() ? "" : " " + unit) + ", not " + text);
    };
    // Counts are written in digits: "1e4", "+8000" and "8000.0" are taken for mistakes.
    const auto digits = text.trim();
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        mistake();
    const auto value = parseNumber (digits, code, what);
    if (value < low || value > high)
        mistake();
    return (int) value;
}

double parseTime (const juce::String& text, Exit code, const juce::String& what)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), ":", "");
    if (parts.size() > 3 || text.trim().isEmpty())
        fail (code, what + ": use seconds or H:MM:SS, not " + text);
    double seconds = 0.0;
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto part = parseNumber (parts[i], code, what);
        if (part < 0.0 || (i > 0 && part >= 60.0) || (i < parts.size() - 1 && std::floor (part) < part))
            fail (code, what + ": use seconds or H:MM:SS, not " + text);
        seconds = seconds * 60.0 + part;
    }
    return seconds;
}

juce::String formatTime (double seconds)
{
    const auto millis = (juce::int64) std::llround (seconds * 1000.0);
    const auto h = millis / 3600000, m = (millis / 60000) % 60, s = (millis / 1000) % 60, ms = millis % 1000;
    auto text = (h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m)) + ":"
        + juce::String (s).paddedLeft ('0', 2);
    if (ms != 0)
        text << "." << juce::String (ms).paddedLeft ('0', 3).trimCharactersAtEnd ("0");
    return text;
}
} // namespace session
