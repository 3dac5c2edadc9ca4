/*
 * Tests that every editor style factory reads the current theme on each call, and that the
 * contrast mode changes the visualizer colours. followsHueChange moves the global theme's hues,
 * builds a style before and after the move, then sets the hues back to the first pair. It always
 * resets to that same pair, whose tokens the first test checks at its end. The contrast test
 * likewise sets the shared mode back to 0 before comparing anything.
 */
#include "editor/style/EditorStyles.h"
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace
{
using namespace ui_core;

// Copies the settings first, so saturation, glow and overlay values pass through unchanged and
// only the two hues move.
void setHues (float primaryHue, float secondaryHue)
{
    const ThemeSettings current (themeSettings);
    setThemeSettings (themeSettings, primaryHue, secondaryHue, current.primarySaturationScale,
                      current.secondarySaturationScale, current.glowEnabled, current.glowIntensity,
                      current.inputLevelOverlayEnabled);
}

// True when a factory builds a different style after the hues moved, i.e. it read the tokens anew.
template <typename Factory> bool followsHueChange (Factory make)
{
    setHues (0.011f, 0.086f);
    const auto before = make();
    setHues (0.55f, 0.8f);
    const auto after = make();
    setHues (0.011f, 0.086f);
    // A factory that kept returning a result built earlier would give equal styles here, so the
    // check would fail.
    return !(before == after);
}

TEST (EditorStyles, EveryFactoryFollowsAHueChange)
{
    const std::vector<std::pair<const char*, std::function<bool()>>> factories{
        {"icon button", [] { return followsHueChange (makeIconButtonStyle); }},
        {"accent icon button", [] { return followsHueChange (makeAccentIconButtonStyle); }},
        {"logo", [] { return followsHueChange (makeLogoButtonStyle); }},
        {"top strip", [] { return followsHueChange (makeTopStripStyle); }},
        {"visualizer", [] { return followsHueChange (makeVisualizerStyle); }},
        {"tooltip panel",
         []
         {
             // The tooltip panel style is reduced to its two colours, compared as a tuple, so only
             // those two fields have to change.
             return followsHueChange (
                 []
                 {
                     const auto style = makeTooltipPanelStyle();
                     return std::tuple (style.backgroundColour, style.textColour);
                 });
         }},
        {"latency box", [] { return followsHueChange (makeLatencyBoxStyle); }},
        {"value display", [] { return followsHueChange (makeValueDisplayStyle); }},
        {"scale panel", [] { return followsHueChange (makeScaleControlsPanelStyle); }},
        {"smoothing panel", [] { return followsHueChange (makeSmoothingControlsPanelStyle); }},
        {"warning overlay", [] { return followsHueChange (makeWarningOverlayStyle); }},
    };

    for (const auto& [name, follows] : factories)
        EXPECT_TRUE (follows()) << name;

    // The plot's cached tokens were rebuilt on the way: they match the restored theme again.
    EXPECT_EQ (getVisualizerTokens().traceColour, Theme::primaryShade (6));
    EXPECT_EQ (getVisualizerTokens().secondaryCoreColour, Theme::secondaryShade (10));
}

TEST (EditorStyles, HighContrastDarkensThePlotAndLightensItsLines)
{
    // The style is built under mode 1 and mode 3, then the shared mode is reset to 0 before any
    // comparison runs.
    setContrastMode (themeSettings, 1);
    const auto standard = makeVisualizerStyle();
    setContrastMode (themeSettings, 3);
    const auto high = makeVisualizerStyle();
    setContrastMode (themeSettings, 0);

    EXPECT_LT (high.backgroundColour.getBrightness(), standard.backgroundColour.getBrightness());
    EXPECT_GT (high.gridColour.getBrightness(), standard.gridColour.getBrightness());
    // In high contrast, the major graticule lines take exactly the grid colour.
    EXPECT_EQ (high.graticuleMajorColour, high.gridColour);
    // Checked after the reset to mode 0: the latency box style carries no suffix.
    EXPECT_TRUE (makeLatencyBoxStyle().suffix.isEmpty());
}
} // namespace
