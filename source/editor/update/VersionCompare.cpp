/*
 * Compares and checks dotted release versions. isNewerVersion splits both texts at dots and
 * compares them token by token through readVersionNumber. isValidReleaseVersion scans a text once,
 * counting its dot-separated parts.
 */
#include "editor/update/VersionCompare.h"

#include <limits>

namespace
{
constexpr int maxVersionLength = 32;
constexpr int maxVersionParts = 4;
} // namespace

std::int64_t readVersionNumber (const juce::String& token)
{
    auto p = token.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulate towards the sign's limit so that both ends saturate without overflow.
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    constexpr auto minValue = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;

    // Reading stops at the first non-digit, so "3rc1" gives 3, and "" or "rc" gives 0.
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<std::int64_t> (*p - '0');

        // Before multiplying, each branch checks that the next step stays in range and otherwise
        // pins the value to the limit, so a long run of digits never overflows.
        if (negative)
            value = value < (minValue + digit) / 10 ? minValue : value * 10 - digit;
        else
            value = value > (maxValue - digit) / 10 ? maxValue : value * 10 + digit;
    }

    return value;
}

bool isNewerVersion (const juce::String& latest, const juce::String& current)
{
    const auto latestTokens = juce::StringArray::fromTokens (latest, ".", "");
    const auto currentTokens = juce::StringArray::fromTokens (current, ".", "");
    const auto count = juce::jmax (latestTokens.size(), currentTokens.size());

    for (int i = 0; i < count; ++i)
    {
        // A missing token counts as 0, so "1.2" and "1.2.0" compare equal and neither is newer.
        const auto a = i < latestTokens.size() ? readVersionNumber (latestTokens[i]) : 0;
        const auto b = i < currentTokens.size() ? readVersionNumber (currentTokens[i]) : 0;

        if (a != b)
            return a > b;
    }

    return false;
}

bool isValidReleaseVersion (const juce::String& version)
{
    if (version.isEmpty() || version.length() > maxVersionLength)
        return false;

    int parts = 1;
    bool partHasDigits = false;

    for (auto p = version.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '.')
        {
            // A dot must follow at least one digit, which rejects ".1" and "1..2"; a fourth dot
            // makes five parts and also fails.
            if (!partHasDigits || ++parts > maxVersionParts)
                return false;
            partHasDigits = false;
        }
        else if (c >= '0' && c <= '9')
        {
            partHasDigits = true;
        }
        else
        {
            return false;
        }
    }

    // A trailing dot leaves the last part empty, so "1.2." fails.
    return partHasDigits;
}
