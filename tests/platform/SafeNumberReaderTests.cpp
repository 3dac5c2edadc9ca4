#include "platform/SafeNumberReader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using platform::readLeadingInteger;
using platform::readLeadingNumber;

constexpr auto inf = std::numeric_limits<double>::infinity();

/** Runs this thread in a UTF-8 locale while it lives, as hosts run that take the user's locale: JUCE's reader of
    doubles skips what iswspace accepts, which in the C locale is ASCII white space only. */
class ScopedUtf8Locale
{
public:
    ScopedUtf8Locale() : utf8 (newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr)))
    {
        if (utf8 != nullptr)
            previous = uselocale (utf8);
    }

    ~ScopedUtf8Locale()
    {
        if (utf8 == nullptr)
            return;
        uselocale (previous);
        freelocale (utf8);
    }

    bool isActive() const noexcept { return utf8 != nullptr; }

private:
    locale_t utf8;
    locale_t previous = nullptr;
};

/** What JUCE's reader of doubles gives for a text: the value, the byte offset where it stops and where the white
    space before it ends. */
struct JuceDouble
{
    double value;
    std::size_t end;
    std::size_t spacesEnd;
};

JuceDouble readWithJuce (const std::string& text)
{
    const auto juceText = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    auto cursor = juceText.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (cursor);
    const auto offset = [&juceText] (juce::CharPointer_UTF8 p)
    { return static_cast<std::size_t> (p.getAddress() - juceText.toRawUTF8()); };
    return {value, offset (cursor), offset (juceText.getCharPointer().findEndOfWhitespace())};
}

/** The same number, NaN equal to NaN (the sign of a zero is not compared: JUCE gets it wrong for "-0"). */
bool sameNumber (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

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
        "+50",
        "+.5e+1",
        // Spaces outside ASCII that a UTF-8 locale's iswspace takes (ogham, en quad to six-per-em, thin and hair
        // space, line and paragraph separators, medium mathematical and ideographic space), and ones it does not
        // (next line, no-break, figure, narrow no-break, Mongolian vowel separator, zero width, byte-order mark).
        "\u3000-12",
        "\u1680\u2000\u2006\u2008\u200a 1.5",
        "\t\u2028\u2029\u205f+7e1",
        "\u3000",
        "\u0085-12",
        "\u00a0-12",
        "\u2007-12",
        "\u202f-12",
        "\u180e-12",
        "\u200b-12",
        "\ufeff-12",
        "\u3000\u00a0-12",
    };
    const ScopedUtf8Locale locale;
    ASSERT_TRUE (locale.isActive());
    for (const std::string text : texts)
    {
        const auto expected = readWithJuce (text);
        const auto number = readLeadingNumber (text);
        EXPECT_TRUE (sameNumber (number.value, expected.value)) << '"' << text << "\" reads " << number.value;
        EXPECT_EQ (number.found, number.end != 0) << '"' << text << '"';
        if (number.found)
            EXPECT_EQ (number.end, expected.end) << '"' << text << '"';
        else
            EXPECT_EQ (expected.end, expected.spacesEnd) << '"' << text << "\" has no number: JUCE stops at it";
    }
}

// Each character of the basic plane (every space outside it is one) before a number: skipped or not as JUCE does.
TEST (SafeNumberReader, EveryCharacterBeforeANumberIsSkippedAsJuceSkipsIt)
{
    const ScopedUtf8Locale locale;
    ASSERT_TRUE (locale.isActive());
    for (juce::juce_wchar c = 1; c <= 0xffff; ++c)
    {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        const auto juceText = juce::String::charToString (c) + "-12";
        const auto text = juceText.toStdString();
        const auto code = static_cast<unsigned> (c);
        EXPECT_EQ (readLeadingNumber (text).value, readWithJuce (text).value) << "U+" << std::hex << code;
        EXPECT_EQ (readLeadingInteger (text), juceText.getIntValue()) << "U+" << std::hex << code;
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

// Where JUCE's reader is wrong as a number reader, the exact value stands (the C library's strtod, correctly
// rounded): JUCE gives something else for each of these.
TEST (SafeNumberReader, WhereJuceReadsWronglyTheExactValueStands)
{
    const char* const texts[] = {
        "0e400", // JUCE: infinity
        "-0",    // JUCE: +0
        "-0e5",  // JUCE: +0
        // Just above the midpoint between 1 and the next double: JUCE cuts the digits past the 18th and gets 1.
        "1.000000000000000111022302462515654042363166809082031251",
        "0.0000000000000000000123", // JUCE: zeros after the point count as digits, the rest cut: 0
        "1000000e-312",             // JUCE: 0, the exponent alone being below a double's
        "0.001e311",                // JUCE: infinity, the exponent alone being above a double's
        "2.5e-310",                 // JUCE: a subnormal, read as 0
    };
    for (const auto* text : texts)
    {
        const auto exact = std::strtod (text, nullptr);
        const auto number = readLeadingNumber (text);
        EXPECT_EQ (number.value, exact) << text;
        EXPECT_EQ (std::signbit (number.value), std::signbit (exact)) << text;

        const auto juceValue = readWithJuce (text).value;
        EXPECT_TRUE (juceValue != exact || std::signbit (juceValue) != std::signbit (exact)) << text;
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
        {"\v\f\r\n 9", 9},
        {"12abc", 12},
        {"1e5", 1},
        {"007", 7},
        {"+5", 5},
        {"+50", 50},
        {"+-5", 0},
        {"-+5", 0},
        {"++5", 0},
        {"+", 0},
        {"- 5", 0},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        // JUCE reads whole numbers as atoi does, skipping the bytes that isspace takes: ASCII white space only.
        {"\u3000-12", 0},
        {"\u00a0-12", 0},
        {"2147483647", INT_MAX},
        {"-2147483647", -INT_MAX},
        {"+2147483648", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"4294967296", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    const ScopedUtf8Locale locale;
    ASSERT_TRUE (locale.isActive());
    for (const auto& c : cases)
    {
        EXPECT_EQ (readLeadingInteger (c.text), c.expected) << '"' << c.text << '"';
        // JUCE's reader is defined within the int range only; there it gives the same.
        if (const auto wide = std::strtoll (c.text, nullptr, 10); wide >= INT_MIN && wide <= INT_MAX)
        {
            EXPECT_EQ (juce::String::fromUTF8 (c.text).getIntValue(), c.expected) << '"' << c.text << '"';
        }
    }
}

/** A text made of pieces that number readers treat differently: white space of every kind (and look-alikes), signs,
    digits, points, exponents, words and letters. Numbers keep to what JUCE's readers read right and without
    overflow: at most 17 digits in a mantissa, at most 2 in an exponent, at most 9 in a whole number. */
std::string generateNumberText (std::mt19937& random)
{
    static const std::vector<std::string> spaces{" ",      "\t",     "\n",     "\v",     "\f",     "\r",
                                                 "\u1680", "\u2000", "\u2003", "\u2006", "\u2008", "\u200a",
                                                 "\u2028", "\u2029", "\u205f", "\u3000", "\u0085", "\u00a0",
                                                 "\u2007", "\u202f", "\u180e", "\u200b", "\ufeff", "\u2001\u00a0"};
    static const std::vector<std::string> signs{"", "", "-", "+", "+", "-+", "+-", "++"};
    static const std::vector<std::string> trailers{"",
                                                   "",
                                                   "x",
                                                   " 1",
                                                   ".5",
                                                   "e",
                                                   "E+",
                                                   "-2",
                                                   "\u3000"
                                                   "3",
                                                   "abc"};
    static const std::vector<std::string> words{"nan", "NaN", "inf", "Infinity", "na", "in", "x"};

    const auto pick = [&random] (const std::vector<std::string>& from)
    { return from[std::uniform_int_distribution<std::size_t> (0, from.size() - 1) (random)]; };
    const auto chance = [&random] (int percent) { return std::uniform_int_distribution<> (0, 99) (random) < percent; };
    const auto digits = [&random] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char> ('0' + std::uniform_int_distribution<> (0, 9) (random));
        return text;
    };

    std::string text;
    for (auto n = std::uniform_int_distribution<> (0, 3) (random); n > 0; --n)
        text += pick (spaces);
    text += pick (signs);

    if (chance (10))
    {
        text += pick (words);
        return text + pick (trailers);
    }

    const auto wholeDigits = std::uniform_int_distribution<> (0, 9) (random);
    text += digits (wholeDigits);
    if (chance (50))
    {
        text += '.';
        text += digits (std::uniform_int_distribution<> (0, 17 - wholeDigits) (random));
    }
    if (chance (40))
    {
        text += chance (50) ? 'e' : 'E';
        text += pick (signs);
        text += digits (std::uniform_int_distribution<> (0, 2) (random));
    }
    return text + pick (trailers);
}

// Generated texts read as JUCE's readers read them (in a host's UTF-8 locale), where those readers are right.
TEST (SafeNumberReader, GeneratedTextsReadAsJuceReadsThem)
{
    const ScopedUtf8Locale locale;
    ASSERT_TRUE (locale.isActive());
    std::mt19937 random (37);
    int failures = 0;

    for (int i = 0; i < 100000 && failures < 10; ++i)
    {
        const auto text = generateNumberText (random);
        const auto expected = readWithJuce (text);
        const auto number = readLeadingNumber (text);
        const auto expectedInteger = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())).getIntValue();
        const auto integer = readLeadingInteger (text);

        const auto same = sameNumber (number.value, expected.value) &&
                          number.end == (number.found ? expected.end : 0) && integer == expectedInteger;
        EXPECT_TRUE (same) << '"' << text << "\": double " << number.value << " at " << number.end << ", JUCE "
                           << expected.value << " at " << expected.end << "; int " << integer << ", JUCE "
                           << expectedInteger;
        failures += same ? 0 : 1;
    }
}
} // namespace
