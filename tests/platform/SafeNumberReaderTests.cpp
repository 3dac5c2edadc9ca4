#include "platform/SafeNumberReader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace
{
using platform::readLeadingInteger;
using platform::readLeadingNumber;

constexpr auto inf = std::numeric_limits<double>::infinity();

// Ordinary text reads as JUCE's own reader reads it: the value, and where the number ends.
TEST (SafeNumberReader, OrdinaryTextReadsAsJuceReadsIt)
{
    const char* const texts[] = {
        "0",
        "1",
        "-1",
        "+2.5",
        "  \t\n3.25",
        "0.716",
        "1.75e0",
        "1.5E-3",
        "-0.001",
        ".5",
        "5.",
        "-.25",
        "007",
        "1e5",
        "1e+5",
        "2e-5x",
        "1e",
        "1e+",
        "1e-",
        "3.9abc",
        "1.2.3",
        "1,5",
        "12 34",
        "0x10",
        "abc",
        "",
        "   ",
        "-",
        "+",
        ".",
        "-.",
        "+-1",
        "- 1",
        "e5",
        "nan",
        "NaN",
        "-nan",
        "inf",
        "-Inf",
        "INF",
        "infinity",
        "nax",
        "in",
        "1e308",
        "1.7976931348623157e308",
        "-2.2250738585072014e-308",
        "0.000001",
        "123456.789",
        "0.30000000000000004",
        "36",
        "-36.0000001",
    };
    for (const auto* text : texts)
    {
        const juce::String juceText (text);
        auto cursor = juceText.getCharPointer();
        const auto expected = juce::CharacterFunctions::readDoubleValue (cursor);
        const auto expectedEnd = static_cast<std::size_t> (cursor.getAddress() - juceText.toRawUTF8());

        const auto number = readLeadingNumber (text);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (number.value)) << '"' << text << '"';
        else
            EXPECT_EQ (number.value, expected) << '"' << text << '"';
        EXPECT_EQ (number.found, number.end != 0) << '"' << text << '"';
        if (number.found)
            EXPECT_EQ (number.end, expectedEnd) << '"' << text << '"';
        else
            EXPECT_EQ (juceText.getCharPointer().findEndOfWhitespace().getAddress(), cursor.getAddress())
                << '"' << text << "\" has no number, so JUCE stops where it started";
    }
}

// Exponents and mantissas of any length: past a double's range an infinity or a zero of the number's sign.
TEST (SafeNumberReader, NumbersBeyondADoubleReadAsInfinityOrZeroOfTheirSign)
{
    const std::string zeros (1100, '0');
    const std::string longOne = "1" + zeros;
    const struct
    {
        std::string text;
        double expected;
    } cases[] = {
        {"1e2147483648", inf},
        {"-1e2147483648", -inf},
        {"1e-2147483649", 0.0},
        {"-1e-2147483649", -0.0},
        {"1e99999999999999999999999999999", inf},
        {"0.0001e99999999999999999999999999999", inf},
        {"1e-99999999999999999999999999999", 0.0},
        {"1e400", inf},
        {"1e-400", 0.0},
        {"0e99999999999", 0.0},
        {longOne, inf},
        {"-" + longOne, -inf},
        {"0." + zeros + "1", 0.0},
        {"0." + zeros + "1e1100", 0.1},
        {longOne + "e-1100", 1.0},
        {"1." + zeros + "1", 1.0},
        {zeros + "2.5", 2.5},
        {"99999999999999999999999999999", 1e29},
        // The smallest doubles are kept (JUCE's reader gave 0 for any exponent below -308).
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-320", 1e-320},
    };
    for (const auto& c : cases)
    {
        const auto number = readLeadingNumber (c.text);
        EXPECT_TRUE (number.found) << c.text.substr (0, 40);
        EXPECT_EQ (number.end, c.text.size()) << c.text.substr (0, 40);
        EXPECT_EQ (number.value, c.expected) << c.text.substr (0, 40);
        EXPECT_EQ (std::signbit (number.value), std::signbit (c.expected)) << c.text.substr (0, 40);
    }
}

TEST (SafeNumberReader, IntegersReadAsJuceReadsThemAndSaturateInsteadOfWrapping)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  -7", -7},
        {"\t3.9", 3},
        {"12abc", 12},
        {"1e5", 1},
        {"007", 7},
        {"+5", 0}, // JUCE takes no plus sign
        {"- 5", 0},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {"2147483647", INT_MAX},
        {"-2147483647", -INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"4294967296", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ (readLeadingInteger (c.text), c.expected) << '"' << c.text << '"';
}
} // namespace
