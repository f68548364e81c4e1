// The words that name each enum's values, as one table of rows: every word names its value and back,
// every value has exactly one word, and a word the table lacks is refused rather than read as a
// default (a misspelt noise colour once played white noise).
#include "session/Glide.h"
#include "session/Noise.h"
#include "session/Speakers.h"
#include "session/Tones.h"

#include "../support/TableRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace session;

namespace
{
struct EnumWords
{
    const char* name;
    int values; // how many the enum has
    std::vector<std::string> words; // as the table lists them
    std::function<std::optional<int> (const juce::String&)> named;
    std::function<std::string (int)> wordOf;
    std::vector<const char*> refused;
};

std::ostream& operator<< (std::ostream& out, const EnumWords& row) { return out << row.name; }

template <typename Enum, size_t n>
EnumWords rowOf (const char* name, int values, const Word<Enum> (&table)[n], std::vector<const char*> refused)
{
    std::vector<std::string> words;
    for (const auto& w : table)
        words.push_back (w.word);
    return { name,
             values,
             words,
             [&table] (const juce::String& word) -> std::optional<int> {
                 if (const auto value = valueNamed (table, word))
                     return (int) *value;
                 return std::nullopt;
             },
             [&table] (int value) { return std::string (wordFor (table, (Enum) value)); },
             std::move (refused) };
}

class Words : public testing::TestWithParam<EnumWords>
{};

TEST_P (Words, NameEachValueOnceAndRefuseAnyOther)
{
    const auto& row = GetParam();
    std::set<int> seen;
    for (const auto& word : row.words)
    {
        const auto value = row.named (word);
        ASSERT_TRUE (value.has_value()) << word;
        EXPECT_EQ (row.wordOf (*value), word);
        EXPECT_TRUE (seen.insert (*value).second) << word << " names a value named already";
    }
    EXPECT_EQ ((int) seen.size(), row.values) << "a value without a word";
    for (int value = 0; value < row.values; ++value)
        EXPECT_FALSE (row.wordOf (value).empty()) << value;

    // Never a default for a word the table lacks: another case, a space, nothing, a near word.
    for (const auto* wrong : row.refused)
        EXPECT_FALSE (row.named (wrong).has_value()) << "'" << wrong << "'";
    for (const auto& word : row.words)
        for (const auto& variant : { juce::String (word).toUpperCase(), " " + juce::String (word), juce::String (word) + " " })
            EXPECT_FALSE (row.named (variant).has_value()) << "'" << variant << "'";
}

INSTANTIATE_TEST_SUITE_P (Enums, Words,
                          testing::Values (rowOf ("glide shapes", 3, glideShapeWords, { "", "exponential", "linear", "s" }),
                                           rowOf ("speakers", 3, speakersWords, { "", "mono", "stereo", "speakers" }),
                                           rowOf ("noise colours", 3, noiseColourWords, { "", "grey", "red", "none" }),
                                           rowOf ("tone kinds", 10, toneKindWords, { "", "binaural", "noise", "none" })),
                          rowName<EnumWords>);
} // namespace
