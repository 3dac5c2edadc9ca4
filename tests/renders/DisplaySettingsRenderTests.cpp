#include "RenderSupport.h"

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

    const PanelState states[] = {{"defaults", {}, {true, true, true, true, true}},
                                 {"edited", edited, {true, true, true, false, false}}};
    const std::pair<int, const char*> levels[] = {{1, "standard"}, {2, "medium"}, {3, "high"}};

    for (const auto& [mode, levelName] : levels)
    {
        ui_core::setContrastMode (ui_core::themeSettings, mode);

        for (const auto& state : states)
        {
            DisplaySettingsPanel panel;
            panel.setStyle (ui_core::makeDisplaySettingsPanelStyle());
            panel.scaleFits = state.fits;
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

    ui_core::setContrastMode (ui_core::themeSettings, 0);
}
