/*
 * Renders the display settings panel at each contrast level, both alone and over a live editor,
 * and saves each image at scales 1 and 2. The first test builds a fresh panel for each state. It
 * sets the scale fits and repopulates the scale combo before assigning values and refreshing the
 * controls. The second test saves the theme to disk before opening the editor, because the editor
 * reads that file on construction. Both tests reset the global contrast mode to 0 afterwards, so
 * later tests start from it.
 */
#include "EditorTestSupport.h"
#include "RenderSupport.h"
#include "TempHome.h"

#include "editor/overlays/DisplaySettingsPanel.h"
#include "ui_core/theme/Theme.h"

namespace
{
using ui_core::DisplaySettingsPanel;

/** The editor area the card is laid over: the plot's dark surface, with the panel covering it all. */
class EditorStandIn : public juce::Component
{
public:
    explicit EditorStandIn (DisplaySettingsPanel& p) : panel (p)
    {
        setSize (440, 470);
        addAndMakeVisible (panel);
        panel.setBounds (getLocalBounds());
    }

    // The panel belongs to the test, not this component. It is declared before the editor in the
    // loop, so the editor is destroyed first and detaches it here.
    ~EditorStandIn() override { removeChildComponent (&panel); }

    void paint (juce::Graphics& g) override { g.fillAll (ui_core::Theme::surfaceColours()[0]); }

private:
    DisplaySettingsPanel& panel;
};

/** One look of the panel: its values and which scale steps fit. */
struct PanelState
{
    juce::String name;
    DisplaySettingsPanel::Values values;
    // One flag per scale step; the edited state marks the last two as not fitting.
    UiScaleFlags fits;
};
} // namespace

TEST (DisplaySettingsRenders, PanelAtEachContrastLevelAndScale)
{
    DisplaySettingsPanel::Values edited;
    edited.primaryHue = 0.55f;
    edited.secondaryHue = 0.8f;
    edited.primarySaturationScale = 0.4f;
    edited.glowEnabled = false;
    edited.inputLevelOverlayEnabled = false;
    edited.uiScale = 1.25f;

    // The contrast mode is left out of both states' values because it is overwritten per level
    // below.
    const PanelState states[] = {{"defaults", {}, {true, true, true, true, true}},
                                 {"edited", edited, {true, true, true, false, false}}};
    const std::pair<int, const char*> levels[] = {{1, "standard"}, {2, "medium"}, {3, "high"}};

    for (const auto& [mode, levelName] : levels)
    {
        // themeSettings is global, so the mode must be set before each panel is built and styled
        // for that level.
        ui_core::setContrastMode (ui_core::themeSettings, mode);

        for (const auto& state : states)
        {
            DisplaySettingsPanel panel;
            panel.setStyle (ui_core::makeDisplaySettingsPanelStyle());
            panel.scaleFits = state.fits;
            // The combo is populated after scaleFits is set, so it reflects which steps fit; the
            // values, including the contrast mode matching the theme, are applied only afterwards.
            panel.populateScaleCombo();
            panel.values = state.values;
            panel.values.contrastMode = static_cast<std::uint8_t> (mode);
            panel.refreshControls();
            EditorStandIn editor (panel);

            for (const auto scale : {1.0f, 2.0f})
                tz_test::saveRender (tz_test::renderComponent (editor, scale),
                                     juce::String ("display_settings_") + levelName + "_" + state.name + "_" +
                                         juce::String (static_cast<int> (scale)) + "x");
        }
    }

    // This plain TEST has no TearDown, so it restores mode 0 itself.
    ui_core::setContrastMode (ui_core::themeSettings, 0);
}

namespace
{
class DisplaySettingsOverEditorRenders : public tz_test::TempHomeTest
{
protected:
    // Resets the global contrast mode even when an assertion ends the test early.
    void TearDown() override
    {
        ui_core::setContrastMode (ui_core::themeSettings, 0);
        tz_test::TempHomeTest::TearDown();
    }
};
} // namespace

TEST_F (DisplaySettingsOverEditorRenders, CardOverTheLiveEditorAtEachContrastLevel)
{
    const std::pair<int, const char*> levels[] = {{1, "standard"}, {2, "medium"}, {3, "high"}};

    for (const auto& [mode, level] : levels)
    {
        // The editor reads the theme file when it opens.
        ui_core::setContrastMode (ui_core::themeSettings, mode);
        ui_core::saveThemeSettings (ui_core::themeSettings);

        auto processor = tz_test::makeEditorTestProcessor();
        // Feeds 131072 samples of a sine through tanh, then calls timerCallback once by hand
        // instead of waiting for the timer before anything is shown.
        tz_test::feedSineThroughTanh (*processor, 0, 131072);
        PluginProcessorEditor editor (*processor);
        editor.timerCallback();
        editor.showDisplaySettings();

        auto* panel = PluginProcessorEditorTestAccess::displaySettings (editor);
        // The panel must exist, and its card must lie entirely inside the editor's bounds.
        ASSERT_NE (panel, nullptr) << level;
        const auto card = panel->getCardBounds();
        EXPECT_TRUE (editor.getLocalBounds().contains (card)) << level;

        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = tz_test::renderComponent (editor, scale);
            tz_test::saveRender (image, juce::String ("display_settings_over_editor_") + level + "_" +
                                            juce::String (static_cast<int> (scale)) + "x");

            // The card's own fill shows in its left margin, over the plot.
            const auto probe =
                (juce::Point<float> (static_cast<float> (card.getX()) + 12.0f, static_cast<float> (card.getCentreY())) *
                 scale)
                    .roundToInt();
            EXPECT_EQ (image.getPixelAt (probe.x, probe.y).getARGB(), panel->getStyle().cardColour.getARGB())
                << level << " " << scale;
        }
    }
}
