/*
 * Builds the exit code paragraph of --help from the table, and looks up there whether a failure is
 * printed.
 */
#include "cli/ExitCodes.h"

namespace session
{
juce::String exitCodesHelp (Command command)
{
    // A code is never left at the end of a line without its meaning.
    juce::StringArray words;
    for (const auto& row : exitCodes)
        if (among (row.commands, command))
        {
            auto meaning = juce::StringArray::fromTokens (row.meaning, " ", "");
            // The number and the first word become one entry, as "2 bad" would, so the wrapping
            // below cannot part them.
            meaning.set (0, juce::String ((int) row.code) + " " + meaning[0]);
            meaning.set (meaning.size() - 1, meaning[meaning.size() - 1] + ",");
            words.addArray (meaning);
        }
    // The last comma becomes the full stop.
    words.set (words.size() - 1, words[words.size() - 1].dropLastCharacters (1) + ".");

    constexpr int width = 100;
    juce::String text, line = "exit codes:";
    for (const auto& word : words)
    {
        // The 1 is the space before the word.
        if (line.length() + 1 + word.length() > width)
        {
            text << line << "\n";
            line = " ";
        }
        line << " " << word;
    }
    return text + line + "\n";
}

bool printsFailure (int code)
{
    for (const auto& row : exitCodes)
        if (row.code == code)
            return ! row.silent;
    // A code without a row is reported, not swallowed.
    return true;
}
} // namespace session
