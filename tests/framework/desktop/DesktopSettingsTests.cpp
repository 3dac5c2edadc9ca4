/*
 * Tests the two parsers for desktop scaling output. One reads a per-display integer from a
 * dictionary text and divides it by 8, and the other reads a typed unsigned 32-bit integer. Both
 * must return nothing for any text that does not match their exact form.
 */
#include "framework/desktop/DesktopSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace std::string_literals;

// The scale is the value over 8, so 12 gives 1.5 and 16 gives 2.0. Display names match
// case-sensitively and a repeated key takes its last value. Zero, negative, non-integer, signed,
// hexadecimal or above-2147483647 values give nothing.
TEST (DesktopSettings, UbuntuDisplayScalesAreReadFromTheDictionaryOnly)
{
    // Brackets nested 100000 deep, used both alone and inside a dictionary; each must still come
    // back as nothing.
    const auto deep = std::string (100000, '[') + std::string (100000, ']');

    const struct
    {
        std::string output;
        const char* display;
        std::optional<double> scale;
    } cases[] = {
        {"{'DP-1': 8, 'eDP-1': 12}\n", "eDP-1", 1.5},
        {"{'DP-1': 8, 'eDP-1': 12}\n", "DP-1", 1.0},
        {"{'DP-1': 8, 'eDP-1': 12}\n", "HDMI-1", std::nullopt},
        {"{'DP-1': 8, 'eDP-1': 12}\n", "dp-1", std::nullopt},
        {"{\"DP-1\": 16}\n", "DP-1", 2.0},
        {"{ 'DP-1' : 20 , 'DP-1' : 24 }", "DP-1", 3.0}, // the last counts
        {"{'DP-1': 0}\n", "DP-1", std::nullopt},
        {"{'DP-1': -8}\n", "DP-1", std::nullopt},
        {"@a{si} {}\n", "DP-1", std::nullopt},
        {"{}\n", "DP-1", std::nullopt},
        {"", "DP-1", std::nullopt},
        // hostile or malformed
        {"{'DP-1': 8", "DP-1", std::nullopt},
        {"{'DP-1': 8,}", "DP-1", std::nullopt},
        {"{'DP-1': 8} {'DP-1': 16}", "DP-1", std::nullopt},
        {"{'DP-1': 8}garbage", "DP-1", std::nullopt},
        {"{'DP-1': '8'}", "DP-1", std::nullopt},
        {"{'DP-1': 8.5}", "DP-1", std::nullopt},
        {"{'DP-1': 1e400}", "DP-1", std::nullopt},
        {"{'DP-1': inf}", "DP-1", std::nullopt},
        {"{'DP-1': nan}", "DP-1", std::nullopt},
        {"{'DP-1': 0x10}", "DP-1", std::nullopt},
        {"{'DP-1': +8}", "DP-1", std::nullopt},
        {"{'DP-1': 99999999999999999999}", "DP-1", std::nullopt},
        {"{'DP-1': 2147483648}", "DP-1", std::nullopt},
        {"{'DP\\'1': 8}", "DP'1", std::nullopt},
        {"{'DP-1\0': 8}"s, "DP-1", std::nullopt},
        {"{'DP-1': {'DP-1': 8}}", "DP-1", std::nullopt},
        {"[{'DP-1': 8}]", "DP-1", std::nullopt},
        {"{" + deep + "}", "DP-1", std::nullopt},
        {deep, "DP-1", std::nullopt},
    };

    // Only the first 40 characters of the text go into a failure message, which keeps the
    // 200000-character cases readable.
    for (const auto& c : cases)
        EXPECT_EQ (framework::parseUbuntuDisplayScale (c.output, c.display), c.scale)
            << c.output.substr (0, 40) << " / " << c.display;
}

// Accepts only the word uint32, a space and a decimal number from 0 to 4294967295. Zero is kept
// here, unlike the per-display value, while 4294967296, any sign, exponent, trailing NUL or extra
// token gives nothing.
TEST (DesktopSettings, TheGnomeScalingFactorIsAnUnsigned32BitValue)
{
    const struct
    {
        std::string output;
        std::optional<double> factor;
    } cases[] = {
        {"uint32 2\n", 2.0},
        {"uint32 0\n", 0.0},
        {"uint32 4294967295\n", 4294967295.0},
        {"uint32 4294967296\n", std::nullopt},
        {"uint32 -1\n", std::nullopt},
        {"uint32 +2\n", std::nullopt},
        {"uint32 2.5\n", std::nullopt},
        {"uint32 1e3\n", std::nullopt},
        {"uint32 0x10\n", std::nullopt},
        {"uint32 inf\n", std::nullopt},
        {"uint32 2 3\n", std::nullopt},
        {"uint32\n", std::nullopt},
        {"2\n", std::nullopt},
        {"int32 2\n", std::nullopt},
        {"uint32 2\0"s, std::nullopt},
        {"", std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ (framework::parseGnomeScalingFactor (c.output), c.factor) << c.output;
}
} // namespace
