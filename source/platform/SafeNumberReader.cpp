#include "platform/SafeNumberReader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace platform
{
namespace
{
bool isAsciiSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// True when the text holds, at the offset, a space outside ASCII that iswspace takes in a UTF-8 locale: U+1680,
// U+2000 to U+2006, U+2008 to U+200A, U+2028, U+2029, U+205F or U+3000 (each three bytes long in UTF-8).
bool hasWideSpaceAt (std::string_view text, std::size_t at) noexcept
{
    if (text.size() - at < 3)
        return false;

    const auto b0 = static_cast<unsigned char> (text[at]);
    const auto b1 = static_cast<unsigned char> (text[at + 1]);
    const auto b2 = static_cast<unsigned char> (text[at + 2]);
    if ((b0 & 0xf0) != 0xe0 || (b1 & 0xc0) != 0x80 || (b2 & 0xc0) != 0x80)
        return false;

    // Every one of these is above U+07FF, so a sequence that decodes to it is its only encoding.
    const auto c = static_cast<unsigned> (((b0 & 0x0f) << 12) | ((b1 & 0x3f) << 6) | (b2 & 0x3f));
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200a && c != 0x2007) || c == 0x2028 || c == 0x2029 || c == 0x205f ||
           c == 0x3000;
}

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Skips the white space before a whole number: what atoi skips, in every locale.
std::size_t skipAsciiSpaces (std::string_view text, std::size_t at) noexcept
{
    while (at < text.size() && isAsciiSpace (text[at]))
        ++at;
    return at;
}

// Skips the white space before a double: what JUCE's reader skips in a UTF-8 locale.
std::size_t skipSpaces (std::string_view text, std::size_t at) noexcept
{
    for (;;)
    {
        if (at < text.size() && isAsciiSpace (text[at]))
            ++at;
        else if (hasWideSpaceAt (text, at))
            at += 3;
        else
            return at;
    }
}

std::size_t skipDigits (std::string_view text, std::size_t at) noexcept
{
    while (at < text.size() && isDigit (text[at]))
        ++at;
    return at;
}

// True when the text holds the lower-case word at the offset, in any case.
bool hasWordAt (std::string_view text, std::size_t at, std::string_view lowerCaseWord) noexcept
{
    if (text.size() - at < lowerCaseWord.size())
        return false;
    for (std::size_t i = 0; i < lowerCaseWord.size(); ++i)
        if (static_cast<char> (text[at + i] | 0x20) != lowerCaseWord[i])
            return false;
    return true;
}

// For a number that std::from_chars found beyond a double's range: whether it is too large (rather than too small).
// The decimal scale of its first significant digit decides; the exponent is counted only up to a bound far beyond
// any double, so that nothing here can overflow either.
bool isBeyondTheLargestDouble (std::string_view mantissa, std::string_view exponentDigits,
                               bool negativeExponent) noexcept
{
    long long digitsBeforePoint = 0;
    long long firstSignificant = -1;
    long long digitIndex = 0;
    bool pointSeen = false;
    for (const auto c : mantissa)
    {
        if (c == '.')
        {
            pointSeen = true;
            continue;
        }
        if (!pointSeen)
            ++digitsBeforePoint;
        if (c != '0' && firstSignificant < 0)
            firstSignificant = digitIndex;
        ++digitIndex;
    }
    if (firstSignificant < 0)
        return false;

    constexpr long long exponentBound = 1000000000;
    long long exponent = 0;
    for (const auto c : exponentDigits)
        exponent = std::min (exponentBound, exponent * 10 + (c - '0'));

    const auto scale = digitsBeforePoint - 1 - firstSignificant + (negativeExponent ? -exponent : exponent);
    return scale > 0;
}
} // namespace

LeadingNumber readLeadingNumber (std::string_view text) noexcept
{
    auto at = skipSpaces (text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';

    if (hasWordAt (text, at, "nan"))
        return {std::numeric_limits<double>::quiet_NaN(), at + 3, true};
    if (hasWordAt (text, at, "inf"))
        return {negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity(), at + 3,
                true};

    const auto mantissaStart = at;
    at = skipDigits (text, at);
    auto digitCount = at - mantissaStart;
    if (at < text.size() && text[at] == '.')
    {
        const auto fractionStart = at + 1;
        at = skipDigits (text, fractionStart);
        digitCount += at - fractionStart;
    }
    if (digitCount == 0)
        return {};
    const auto mantissaEnd = at;

    std::string_view exponentDigits;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        auto digitsStart = at + 1;
        if (digitsStart < text.size() && (text[digitsStart] == '-' || text[digitsStart] == '+'))
            negativeExponent = text[digitsStart++] == '-';
        const auto digitsEnd = skipDigits (text, digitsStart);
        if (digitsEnd > digitsStart)
        {
            exponentDigits = text.substr (digitsStart, digitsEnd - digitsStart);
            at = digitsEnd;
        }
    }

    double magnitude = 0.0;
    const auto result = std::from_chars (text.data() + mantissaStart, text.data() + at, magnitude);
    if (result.ec == std::errc::result_out_of_range)
    {
        const auto mantissa = text.substr (mantissaStart, mantissaEnd - mantissaStart);
        magnitude = isBeyondTheLargestDouble (mantissa, exponentDigits, negativeExponent)
                        ? std::numeric_limits<double>::infinity()
                        : 0.0;
    }
    else if (result.ec != std::errc() || result.ptr != text.data() + at)
    {
        return {};
    }

    return {negative ? -magnitude : magnitude, at, true};
}

int readLeadingInteger (std::string_view text) noexcept
{
    // std::from_chars takes a '-' but no '+', so a '+' is passed over here.
    const auto spacesEnd = skipAsciiSpaces (text, 0);
    const auto start = spacesEnd < text.size() && text[spacesEnd] == '+' ? spacesEnd + 1 : spacesEnd;
    const auto negative = start == spacesEnd && start < text.size() && text[start] == '-';
    const auto digitsStart = negative ? start + 1 : start;
    const auto digitsEnd = skipDigits (text, digitsStart);
    if (digitsEnd == digitsStart)
        return 0;

    int value = 0;
    const auto result = std::from_chars (text.data() + start, text.data() + digitsEnd, value);
    if (result.ec == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return value;
}
} // namespace platform
