// The words that name an enum's values, as users write them: one kind of table for every enum, and
// a word the table lacks is found as none, for the caller to refuse, never taken for a default.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace session
{
template <typename Enum>
struct Word
{
    Enum value;
    const char* word;
};

template <typename Enum, std::size_t n>
std::optional<Enum> valueNamed (const Word<Enum> (&table)[n], const juce::String& word)
{
    for (const auto& w : table)
        if (word == w.word)
            return w.value;
    return std::nullopt;
}

// The value's word; empty for a value the table lacks.
template <typename Enum, std::size_t n>
const char* wordFor (const Word<Enum> (&table)[n], Enum value)
{
    for (const auto& w : table)
        if (w.value == value)
            return w.word;
    return "";
}

// In the table's order, as --help and the messages list them.
template <typename Enum, std::size_t n>
juce::StringArray wordsOf (const Word<Enum> (&table)[n])
{
    juce::StringArray words;
    for (const auto& w : table)
        words.add (w.word);
    return words;
}
} // namespace session
