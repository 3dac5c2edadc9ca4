/*
 * Tests the editor's version helpers against tables of text inputs. isNewerVersion compares dotted
 * versions token by token as numbers, readVersionNumber reads one token into a 64-bit integer that
 * saturates instead of overflowing, and isValidReleaseVersion is expected to accept only plain
 * dotted digits. Each row reports its own input on failure, so rows can be added without touching
 * the loops.
 */
#include "editor/update/VersionCompare.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One row: whether `latest` is expected to count as newer than `current`.
struct NewerCase
{
    const char* latest;
    const char* current;
    bool newer;
};

TEST (VersionCompare, IsNewerVersionTable)
{
    // A missing token reads as 0, so "1.1" against "1.1.6" compares 0 with 6 and is not newer.
    // "99999999999999999999" saturates to 9223372036854775807, so it beats ...806 but only ties
    // ...807.
    const NewerCase cases[] = {
        {"1.2", "1.1.6", true},
        {"1.1.6.1", "1.1.6", true},
        {"1.1", "1.1.6", false},
        {"1.1.6", "1.1.6", false},
        {"v1.2", "1.1.6", false}, // a letter before the first digit reads as 0
        {"2", "1.1.6", true},
        {"1.10", "1.9", true}, // numbers, not text
        {"1.02", "1.1", true},
        {"1..1", "1.0.0", true}, // an empty token counts as 0
        {"", "", false},
        {"1", "", true},
        {"", "1", false},
        {"0.0", "", false},
        // Huge numbers saturate at the 64-bit limits instead of overflowing into small or negative values.
        {"99999999999999999999", "9223372036854775806", true},
        {"99999999999999999999", "9223372036854775807", false},
        {"18446744073709551617", "2", true},
        {"1.99999999999999999999999999999", "1.5", true},
        {"-99999999999999999999", "0", false},
        {"0", "-99999999999999999999", true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}

TEST (VersionCompare, ReadVersionNumberSaturates)
{
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    constexpr auto minValue = std::numeric_limits<std::int64_t>::min();

    // Reading stops at the first non-digit ("12abc" gives 12), and a lone sign reads as 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"9223372036854775807", maxValue},
        {"9223372036854775808", maxValue},
        {"99999999999999999999999", maxValue},
        {"-9223372036854775808", minValue},
        {"-9223372036854775809", minValue},
        {"12abc", 12},
        {"abc", 0},
        {"+7", 7},
        {"-", 0},
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (readVersionNumber (text), value) << text;
}

TEST (VersionCompare, ReleaseVersionValidation)
{
    // Per these rows, a version has at most four numeric tokens and 32 characters, with no sign,
    // letter, space or empty token.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.0", true},
        {"1", true},
        {"1.2.3.4", true},
        {"1234567890.1234567890.1234567890", true}, // 32 characters
        {"1234567890.1234567890.12345678901", false},
        {"1.2.3.4.5", false},
        {"", false},
        {"1..2", false},
        {".1", false},
        {"1.", false},
        {"v1.2", false},
        {"1.2-beta", false},
        {" 1.2", false},
        {"-1", false},
        {"+1", false},
        {"1.2;rm -rf", false},
    };

    for (const auto& [text, valid] : cases)
        EXPECT_EQ (isValidReleaseVersion (text), valid) << text;

    EXPECT_FALSE (isValidReleaseVersion (juce::String::fromUTF8 ("\xef\xbc\x91"))) << "full-width digit";
}
} // namespace
