/*
 * Tests how Theme turns the shared themeSettings record into colours. Primary and secondary accent
 * ramps and a neutral ramp are built in HSV from fixed tables. The saturation scales multiply
 * saturation, and the contrast level moves neutral value by a per-role factor. Cached records
 * (palette, surfaces, button variants, controls, popup palette, sizes) rebuild only when the
 * settings version changes. Expected colours come from a separate HSV conversion and may differ by
 * one 8-bit step per channel. The fixture resets the shared record before and after each test.
 */
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ui_core;

// Puts the shared theme record back to its initial values around each test.
class ThemeTokenTest : public ::testing::Test
{
protected:
    void SetUp() override { resetTheme(); }
    void TearDown() override { resetTheme(); }

    // Uses the setters rather than field writes, so the version advances and cached records
    // rebuild from the defaults.
    static void resetTheme()
    {
        const ThemeSettings defaults;
        setThemeSettings (themeSettings, defaults.primaryHue, defaults.secondaryHue, 1.0f, 1.0f, true,
                          defaults.glowIntensity, true);
        setContrastMode (themeSettings, 0);
        setSystemHighContrast (themeSettings, false);
    }

    // Changes only the two scales and passes every other field back unchanged.
    static void setScales (float primaryScale, float secondaryScale)
    {
        const auto& t = themeSettings;
        setThemeSettings (themeSettings, t.primaryHue, t.secondaryHue, primaryScale, secondaryScale, t.glowEnabled,
                          t.glowIntensity, t.inputLevelOverlayEnabled);
    }
};

// Textbook HSV to 8-bit RGB, independent of the framework's conversion.
juce::Colour referenceHsv (double h, double s, double v)
{
    // Wraps the hue into 0..1 and scales it to 0..6. The integer part picks one of six sectors and
    // the fraction f blends within it. For hue 0.011: h = 0.066, sector 0, f = 0.066.
    h = (h - std::floor (h)) * 6.0;
    const auto sector = static_cast<int> (std::floor (h)) % 6;
    const auto f = h - std::floor (h);
    const auto p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    // Starts from the sector 0 values, which the default branch keeps.
    double r = v, g = t, b = p;
    switch (sector)
    {
        case 1:
            r = q;
            g = v;
            b = p;
            break;
        case 2:
            r = p;
            g = v;
            b = t;
            break;
        case 3:
            r = p;
            g = q;
            b = v;
            break;
        case 4:
            r = t;
            g = p;
            b = v;
            break;
        case 5:
            r = v;
            g = p;
            b = q;
            break;
        default:
            break;
    }
    // Rounds to the nearest value rather than truncating, so 0.5 × 255 = 127.5 becomes 128.
    const auto byte = [] (double x) { return static_cast<juce::uint8> (std::lround (x * 255.0)); };
    return juce::Colour (byte (r), byte (g), byte (b));
}

// A one-step tolerance per channel absorbs rounding differences between the two conversions. Alpha
// must be fully opaque.
void expectColourNear (juce::Colour actual, juce::Colour expected, const juce::String& what)
{
    EXPECT_EQ (actual.getAlpha(), 255) << what;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 1) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1) << what;
}

// The accent ramps have 11 steps (0..10) and share accentV; the neutral ramp has 10 steps (0..9).
// In factors, each row is a contrast level and each column a role. Level 0 is all zero, and so is
// role 0 at every level.
const double primaryS[] = {0.948, 0.853, 0.785, 0.731, 0.677, 0.650, 0.623, 0.636, 0.636, 0.501, 0.474};
const double secondaryS[] = {1.0, 1.0, 1.0, 0.964, 0.893, 0.857, 0.822, 0.839, 0.839, 0.661, 0.625};
const double accentV[] = {0.30, 0.39, 0.48, 0.58, 0.78, 0.88, 0.90, 0.99, 1.0, 0.98, 0.99};
const double neutralS[] = {0.027, 0.027, 0.041, 0.041, 0.054, 0.054, 0.041, 0.041, 0.027, 0.027};
const double neutralV[] = {0.07, 0.10, 0.14, 0.18, 0.27, 0.45, 0.64, 0.75, 0.83, 0.94};
const double factors[3][5] = {{0, 0, 0, 0, 0}, {0, 0.35, 0.25, 0.35, 0.24}, {0, 0.60, 0.45, 0.60, 0.30}};

TEST_F (ThemeTokenTest, AccentRampsMatchTheirTables)
{
    for (unsigned int step = 0; step <= 10; ++step)
    {
        expectColourNear (Theme::primaryShade (step), referenceHsv (0.011, primaryS[step], accentV[step]),
                          "P" + juce::String (step));
        expectColourNear (Theme::secondaryShade (step), referenceHsv (0.086, secondaryS[step], accentV[step]),
                          "S" + juce::String (step));
    }
    // Steps past the end return the last shade.
    EXPECT_EQ (Theme::primaryShade (25), Theme::primaryShade (10));
    EXPECT_EQ (Theme::secondaryShade (11), Theme::secondaryShade (10));
}

TEST_F (ThemeTokenTest, NeutralRampFollowsEveryContrastLevel)
{
    struct Level
    {
        int contrastMode;
        bool systemHighContrast;
        int level;
    };
    // Each row pairs a mode and switch with the factors row it must use. Mode 0 with the system
    // switch uses the high row.
    const Level levels[] = {{1, false, 0}, {2, false, 1}, {3, false, 2}, {0, true, 2}, {0, false, 0}};

    for (const auto& l : levels)
    {
        setContrastMode (themeSettings, l.contrastMode);
        setSystemHighContrast (themeSettings, l.systemHighContrast);

        for (unsigned int step = 0; step <= 9; ++step)
        {
            for (std::uint8_t role = 0; role <= 4; ++role)
            {
                const auto f = factors[l.level][role];
                auto v = neutralV[step];
                // Role 3 darkens by multiplying value by 1 − f; the other roles lighten toward 1
                // by the fraction f. At the high level, step 8 role 1 gives 0.83 + 0.17 × 0.6 =
                // 0.932.
                v = role == 3 ? v * (1.0 - f) : v + (1.0 - v) * f;
                const auto what = "mode " + juce::String (l.contrastMode) + " system " +
                                  juce::String (static_cast<int> (l.systemHighContrast)) + " N" + juce::String (step) +
                                  "/" + juce::String (role);
                expectColourNear (Theme::neutralShade (step, role), referenceHsv (0.011, neutralS[step], v), what);
            }
        }
        // Neutral steps past 9 return step 9.
        EXPECT_EQ (Theme::neutralShade (12, 0), Theme::neutralShade (9, 0));
    }
}

TEST_F (ThemeTokenTest, ContrastMovesTheNeutralValueTheWayTheRoleSays)
{
    // At standard contrast every factor is zero, so role 3 matches role 0.
    EXPECT_EQ (Theme::neutralShade (0, 3), Theme::neutralShade (0, 0));
    setContrastMode (themeSettings, 3);
    // The high level's role 3 factor of 0.60 gives 0.07 × 0.4 = 0.028. The tolerance is one 8-bit
    // step.
    EXPECT_NEAR (Theme::neutralShade (0, 3).getBrightness(), 0.07f * 0.4f, 1.0f / 255.0f);
    EXPECT_NEAR (Theme::neutralShade (8, 1).getBrightness(), 0.83f + 0.17f * 0.6f, 1.0f / 255.0f);
}

TEST_F (ThemeTokenTest, SaturationScalesMultiplyAndSaturateAtOne)
{
    setScales (2.0f, 0.0f);
    for (unsigned int step = 0; step <= 10; ++step)
    {
        // Scaled saturation is capped at 1: step 0 gives 0.948 × 2 = 1.896, which becomes 1.0. A
        // secondary scale of 0 gives grey.
        const auto expected = std::min (1.0, primaryS[step] * 2.0);
        expectColourNear (Theme::primaryShade (step), referenceHsv (0.011, expected, accentV[step]),
                          "P" + juce::String (step));
        expectColourNear (Theme::secondaryShade (step), referenceHsv (0.086, 0.0, accentV[step]),
                          "S" + juce::String (step));
    }
    // The neutral ramp follows the primary scale too: 0.054 × 2 = 0.108 at step 4.
    expectColourNear (Theme::neutralShade (4, 0), referenceHsv (0.011, 0.108, 0.27), "N4/0");
}

TEST_F (ThemeTokenTest, RecordsRecomputeOnlyAfterAVersionBump)
{
    // References are kept so the test can check that records are rebuilt in the same storage.
    const auto& palette = Theme::colours();
    const auto& surfaces = Theme::surfaceColours();
    const auto before = palette[7];
    EXPECT_EQ (before, Theme::primaryShade (6));

    // A field changed without the counter stays invisible to the cached records.
    themeSettings.primaryHue = 0.5f;
    EXPECT_EQ (Theme::colours()[7], before);
    EXPECT_EQ (&Theme::colours(), &palette);

    // Bumping the counter alone makes the next read rebuild with hue 0.5, matching primaryShade(6)
    // computed directly.
    themeSettings.version.fetch_add (1);
    EXPECT_NE (Theme::colours()[7], before);
    EXPECT_EQ (Theme::colours()[7], Theme::primaryShade (6));
    EXPECT_EQ (Theme::surfaceColours()[4], Theme::primaryShade (5));
    EXPECT_EQ (&Theme::surfaceColours(), &surfaces);

    // The same values again recompute to identical results.
    const auto snapshot = Theme::colours();
    const auto& t = themeSettings;
    setThemeSettings (themeSettings, t.primaryHue, t.secondaryHue, t.primarySaturationScale, t.secondarySaturationScale,
                      t.glowEnabled, t.glowIntensity, t.inputLevelOverlayEnabled);
    EXPECT_EQ (Theme::colours(), snapshot);
}

TEST_F (ThemeTokenTest, RecordsFollowContrastChanges)
{
    // Palette entry 41 uses neutral role 0 at standard contrast, and role 3 once contrast mode 3
    // is set. The other records follow the same change.
    EXPECT_EQ (Theme::colours()[41], Theme::neutralShade (3, 0));
    setContrastMode (themeSettings, 3);
    EXPECT_EQ (Theme::colours()[41], Theme::neutralShade (3, 3));
    EXPECT_NE (Theme::colours()[41], Theme::neutralShade (3, 0));
    EXPECT_EQ (popupPalette().colours[0], Theme::neutralShade (8, 1));
    EXPECT_EQ (Theme::buttonVariants()[3].colours[3], Theme::neutralShade (8, 1));
    EXPECT_EQ (Theme::controlColours().colours[3], Theme::neutralShade (4, 4));
}

TEST_F (ThemeTokenTest, RecordsHoldTheirEntriesInOrder)
{
    // Spot checks of fixed indices in each record; moving an entry breaks these checks.
    const auto& c = Theme::colours();
    EXPECT_EQ (c[0], Theme::neutralShade (2, 3));
    EXPECT_EQ (c[9], Theme::primaryShade (9));
    EXPECT_EQ (c[17], Theme::neutralShade (2, 2));
    EXPECT_EQ (c[27], Theme::secondaryShade (10));
    EXPECT_EQ (c[55], Theme::neutralShade (8, 1));
    EXPECT_EQ (c[58], Theme::neutralShade (4, 4));
    EXPECT_EQ (c[70], Theme::neutralShade (8, 0));

    EXPECT_EQ (Theme::opacities()[17], 0.25f);
    EXPECT_EQ (Theme::opacities()[24], 1.0f);
    EXPECT_EQ (Theme::opacities()[30], 0.05f);

    const auto& v = Theme::buttonVariants();
    EXPECT_EQ (v[1].colours[2], Theme::secondaryShade (5));
    EXPECT_EQ (v[2].colours[5], Theme::primaryShade (9));
    EXPECT_EQ (v[4].alphas[4], 0.8f);
    EXPECT_EQ (v[4].cornerRadius, 2.0f);
    EXPECT_EQ (v[4].insetX, 16);
    EXPECT_EQ (v[5].alphas[2], 0.3f);
    EXPECT_EQ (v[5].insetX, 0);
    EXPECT_EQ (v[5].minWidth, 72);

    const auto& controls = Theme::controlColours();
    EXPECT_EQ (controls.colours[2], Theme::primaryShade (7));
    EXPECT_EQ (controls.ints[3], 6);
    EXPECT_EQ (controls.cornerRadius, 8.0f);

    EXPECT_EQ (Theme::surfaceColours()[1], Theme::neutralShade (9, 1));
    EXPECT_EQ (Theme::radii()[7], 12.0f);
    EXPECT_EQ (Theme::spacing()[1], 16);
    EXPECT_EQ (Theme::spacing()[8], 12);
    EXPECT_EQ (Theme::strokeWidths()[0], 4.0f);
    EXPECT_EQ (Theme::controlSizes().ints[3], 32);
    EXPECT_EQ (Theme::controlSizes().floats[1], 3.75f);

    const auto& popup = popupPalette();
    EXPECT_EQ (popup.colours[1], Theme::neutralShade (3, 0));
    EXPECT_EQ (popup.floats[2], 6.0f);
    EXPECT_EQ (popup.ints[0], 16);
    EXPECT_EQ (popup.borderThickness, 1.0f);
}
} // namespace
