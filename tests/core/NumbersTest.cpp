// Numbers and times as users write them, read or refused with the code the caller gives.
#include "core/Numbers.h"

#include "../support/Outcome.h"
#include "../support/TableRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace session;

namespace
{
// Times, and the numbers inside them: NaN marks a refused text.
struct TimeRow
{
    const char* name;
    const char* text;
    double seconds;
};

class Times : public testing::TestWithParam<TimeRow>
{};

// A row passes in one of two ways: a NaN row must end in a mistake carrying the very code and
// option name handed to parseTime, any other row must yield its seconds.
TEST_P (Times, ReadAsWrittenOrRefusedWithTheGivenCode)
{
    const auto& row = GetParam();
    const auto outcome = outcomeOf ([&] { return parseTime (row.text, badTiming, "--seconds"); });
    // NaN never equals itself, so comparing with == would miss the refused rows and send them on
    // to the value checks. Returning here also keeps a refused text from reaching the dereference
    // at the end.
    if (std::isnan (row.seconds))
        return expectMistake (outcome, { badTiming, "--seconds" });
    // The streamed message is evaluated only when the assertion fails, so failure is not touched
    // on a good row. A failed ASSERT leaves the test at once, before the empty value is read.
    ASSERT_TRUE (outcome.value) << outcome.failure->message;
    EXPECT_DOUBLE_EQ (*outcome.value, row.seconds);
}

// Shared by the time and number tables, whose values are doubles.
constexpr auto refused = std::numeric_limits<double>::quiet_NaN();

// Parts count from the right in sixties: "1:02:03.5" is 3600 + 120 + 3.5 = 3723.5. The leading
// part may pass 59, so "90:00" gives 90 * 60 = 5400, but a later one may not, so "1:60" is
// refused. Only the seconds take a fraction, and three parts are the limit.
INSTANTIATE_TEST_SUITE_P (
    Options, Times,
    testing::Values (TimeRow { "seconds", "90", 90.0 }, TimeRow { "a fraction", "2.5", 2.5 },
                     TimeRow { "minutes and seconds", "1:30", 90.0 }, TimeRow { "hours with a fraction", "1:02:03.5", 3723.5 },
                     TimeRow { "spaces around", " 0:05 ", 5.0 }, TimeRow { "leading zeros", "00:00:07", 7.0 },
                     TimeRow { "more than 59 minutes unsplit", "90:00", 5400.0 }, TimeRow { "sixty seconds", "1:60", refused },
                     TimeRow { "sixty minutes", "1:60:00", refused }, TimeRow { "days", "1:00:00:00", refused },
                     TimeRow { "a fraction before the seconds", "1.5:00", refused }, TimeRow { "negative", "-5", refused },
                     TimeRow { "a negative part", "1:-5", refused }, TimeRow { "an empty part", "1::00", refused },
                     TimeRow { "empty", "", refused }, TimeRow { "with a unit", "5s", refused }, TimeRow { "words", "ten", refused },
                     TimeRow { "beyond a double", "1e999", refused }),
    rowName<TimeRow>);

// Numbers in a unit, as --set and the points take them.
struct NumberRow
{
    const char* name;
    const char* text;
    double value;
};

class Numbers : public testing::TestWithParam<NumberRow>
{};

TEST_P (Numbers, ReadWholeInTheirUnitOrRefused)
{
    const auto& row = GetParam();
    const auto outcome = outcomeOf ([&] { return parseNumber (row.text, valueOutOfRange, "levelDb", "dB"); });
    // toRawUTF8 points into the temporary juce::String, which lives until this whole statement
    // ends. Storing the pointer in a variable first would leave it dangling.
    if (std::isnan (row.value))
        return expectMistake (outcome, { valueOutOfRange, (juce::String ("levelDb is not a number: ") + row.text).toRawUTF8() });
    ASSERT_TRUE (outcome.value) << outcome.failure->message;
    EXPECT_DOUBLE_EQ (*outcome.value, row.value);
}

// The unit is optional and its case is ignored, but another unit is refused rather than dropped.
// "nan" and "inf" are refused although common readers of floating point accept them, and so is
// "-1e999", too large for a finite double.
INSTANTIATE_TEST_SUITE_P (Options, Numbers,
                          testing::Values (NumberRow { "plain", "-18", -18.0 }, NumberRow { "with its unit", "-18 dB", -18.0 },
                                           NumberRow { "with its unit unspaced", "-18dB", -18.0 },
                                           NumberRow { "with its unit in lower case", "-18 db", -18.0 },
                                           NumberRow { "with a sign and an exponent", "+2.5e1", 25.0 },
                                           NumberRow { "in another unit", "-18 Hz", refused },
                                           NumberRow { "with text after it", "12abc", refused },
                                           NumberRow { "with two points", "1.2.3", refused }, NumberRow { "the unit alone", "dB", refused },
                                           NumberRow { "empty", "", refused }, NumberRow { "not a number", "nan", refused },
                                           NumberRow { "infinite", "inf", refused }, NumberRow { "beyond a double", "-1e999", refused }),
                          rowName<NumberRow>);

// Whole numbers in a range, as --rate takes them: digits only, the range in the message.
struct WholeRow
{
    const char* name;
    const char* text;
    // An int has no NaN, and 0 can mark refusal only because the range tested starts at 8000. A
    // range that includes 0 would need another marker.
    int value; // 0: refused
};

class WholeNumbers : public testing::TestWithParam<WholeRow>
{};

TEST_P (WholeNumbers, ReadInDigitsWithinTheirRangeOrRefused)
{
    const auto& row = GetParam();
    // Both bounds belong to the range. The message expected below spells out the same bounds and
    // unit by hand, so change them together.
    const auto outcome = outcomeOf ([&] { return parseWholeNumber (row.text, badTiming, "--rate", 8000, 384000, "Hz"); });
    if (row.value == 0)
        return expectMistake (
            outcome, { badTiming, (juce::String ("--rate must be a whole number from 8000 to 384000 Hz, not ") + row.text).toRawUTF8() });
    ASSERT_TRUE (outcome.value) << outcome.failure->message;
    EXPECT_EQ (*outcome.value, row.value);
}

// "48000.0", "1e4" and "+8000" all name values within the range, so these rows show that the
// spelling alone is enough to refuse a text. Spaces around the digits are still allowed.
// "99999999999" is above 2147483647, the largest 32-bit int, and must be refused rather than
// wrapped or cut.
INSTANTIATE_TEST_SUITE_P (Options, WholeNumbers,
                          testing::Values (WholeRow { "within", "44100", 44100 }, WholeRow { "the lowest", "8000", 8000 },
                                           WholeRow { "the highest with spaces", " 384000 ", 384000 }, WholeRow { "below", "7999", 0 },
                                           WholeRow { "above", "384001", 0 }, WholeRow { "a fraction", "44100.5", 0 },
                                           WholeRow { "a whole fraction", "48000.0", 0 }, WholeRow { "an exponent", "1e4", 0 },
                                           WholeRow { "a sign", "+8000", 0 }, WholeRow { "negative", "-8000", 0 },
                                           WholeRow { "too many digits for an int", "99999999999", 0 }, WholeRow { "empty", "", 0 }),
                          rowName<WholeRow>);
} // namespace
