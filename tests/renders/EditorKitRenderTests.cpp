/*
 * Lays out the editor's control bar, two knob cards and the sidechain warning card on one sheet,
 * bound to a live PluginAudioProcessor's parameters, and renders the sheet at three contrast
 * levels. The constructor positions each widget from the bounds of the one before it and attaches
 * the combos and cards to parameters. It then sets parameter values the way the host would, so the
 * rendered controls show those values. The test checks the image width and that every child drew
 * at least one pixel differing from the background, then saves the image.
 */
#include "RenderSupport.h"

#include "editor/overlays/WarningOverlayPanel.h"
#include "editor/panels/HorizontalStrip.h"
#include "editor/panels/InlineComboBoxAttachment.h"
#include "editor/panels/ScaleControlsPanel.h"
#include "editor/panels/SmoothingControlsPanel.h"
#include "editor/style/BarWidgetFactories.h"
#include "editor/style/EditorStyles.h"
#include "plugin/PluginAudioProcessor.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/theme/Theme.h"

#include <memory>
#include <vector>

namespace
{
using namespace ui_core;

constexpr int margin = 16;
constexpr int captionHeight = 20;
// 2*16 + 180 + 16 + 90 + 16 = 334, plus the warning card's preferred width: this covers both outer
// margins, the scale card, the smoothing card and the two gaps between the three cards.
constexpr int sheetWidth = 2 * margin + 180 + margin + 90 + margin + WarningOverlayPanel::preferredWidth;

// The editor kit as the editor will arrange it: the control bar with the logo and the four combo boxes on its
// strip, the two knob cards bound to the processor's parameters and the sidechain warning card.
class EditorKitSheet : public juce::Component
{
public:
    // Everything is built in declaration order of use: strip, logo, combos and attachments, cards,
    // parameter values, warning, then the final size.
    explicit EditorKitSheet (const juce::String& sheetTitle) : title (sheetTitle)
    {
        strip.setStyle (makeTopStripStyle());
        strip.setBounds (margin, margin + captionHeight, 640, 72);
        addAndMakeVisible (strip);

        logo = createLogoButton();
        logo->setBounds (strip.getX() + 4, strip.getY() + 2, 68, 68);
        addAndMakeVisible (*logo);

        // ids is indexed in step with combos, so the push order below must match it.
        const char* const ids[] = {"captureAlgorithm", "captureLength", "visualizationMode", "timeWindow"};
        combos.push_back (createAlgorithmCombo());
        combos.push_back (createCaptureLengthCombo());
        combos.push_back (createModeCombo());
        combos.push_back (createTimeWindowCombo());
        // Combos run left to right starting 12 units past the logo with 8-unit gaps, and each is
        // centred vertically in the 72-unit strip.
        auto x = logo->getRight() + 12;
        for (size_t i = 0; i < combos.size(); ++i)
        {
            auto& combo = *combos[i];
            combo.setTopLeftPosition (x, strip.getY() + (strip.getHeight() - combo.getHeight()) / 2);
            x += combo.getWidth() + 8;
            addAndMakeVisible (combo);
            // Attachments are stored so they live as long as the sheet, each binding one combo to
            // the parameter at the same index in ids.
            attachments.push_back (
                std::make_unique<ui_panels::InlineComboBoxAttachment> (processor.parameters, ids[i], combo));
        }

        // The cards sit one margin plus one caption row below the strip, leaving the row where
        // paint draws their captions.
        const auto panelTop = strip.getBottom() + margin + captionHeight;
        scalePanel.setStyle (makeScaleControlsPanelStyle());
        scalePanel.attachToParameters (processor.parameters);
        scalePanel.setBounds (margin, panelTop, 180, 100);
        addAndMakeVisible (scalePanel);

        smoothingPanel.setStyle (makeSmoothingControlsPanelStyle());
        smoothingPanel.attachToParameter (processor.parameters);
        smoothingPanel.setBounds (scalePanel.getRight() + margin, panelTop, 90, 100);
        addAndMakeVisible (smoothingPanel);

        // Converts a plain value to the normalised range and sets it with setValueNotifyingHost;
        // the pointer is used without a check, so every ID passed must exist in parameters.
        const auto setFromHost = [this] (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        };
        setFromHost ("scaleX", 12.0f);
        setFromHost ("scaleY", -20.0f);
        setFromHost ("smoothing", 80.0f);
        setFromHost ("captureAlgorithm", 0.0f);

        warning.setStyle (makeWarningOverlayStyle());
        warning.setTitle (sidechainWarningTitle);
        warning.setMessage (sidechainWarningMessage);
        warning.setFooter (sidechainWarningFooter);
        warning.setBounds (smoothingPanel.getRight() + margin, panelTop, WarningOverlayPanel::preferredWidth,
                           warning.getPreferredHeight());
        addAndMakeVisible (warning);

        // The sheet's height ends one margin below the warning card.
        setSize (sheetWidth, warning.getBottom() + margin);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& palette = Theme::colours();
        g.fillAll (palette[5]);
        g.setFont (makeFont (interSemiBold, 13.0f));
        g.setColour (palette[8]);
        g.drawText (title, margin, margin, getWidth() - 2 * margin, captionHeight, juce::Justification::topLeft);
        g.setFont (makeFont (interRegular, 11.0f));
        g.setColour (palette[11]);
        // Captions go in the captionHeight row between the strip and the cards, each aligned with
        // its card's left edge and width.
        const auto captionY = strip.getBottom() + margin;
        g.drawText ("scale card", scalePanel.getX(), captionY, scalePanel.getWidth(), captionHeight,
                    juce::Justification::topLeft);
        g.drawText ("smoothing card", smoothingPanel.getX(), captionY, smoothingPanel.getWidth(), captionHeight,
                    juce::Justification::topLeft);
        g.drawText ("sidechain warning", warning.getX(), captionY, warning.getWidth(), captionHeight,
                    juce::Justification::topLeft);
    }

private:
    juce::String title;
    // The processor is declared before the widgets and attachments bound to its parameters, so it
    // is constructed first and destroyed last.
    PluginAudioProcessor processor;
    ui_panels::HorizontalStrip strip;
    std::unique_ptr<MultiLayerLogoButton> logo;
    std::vector<std::unique_ptr<InlineComboBox>> combos;
    std::vector<std::unique_ptr<ui_panels::InlineComboBoxAttachment>> attachments;
    ui_panels::ScaleControlsPanel scalePanel;
    ui_panels::SmoothingControlsPanel smoothingPanel;
    WarningOverlayPanel warning;
};

// Resets the theme to the default hues and glow intensity with the other arguments fixed, clears
// system high contrast, then applies the given mode; the test calls it with 0 at the end to
// restore the global state.
void setContrast (int contrastMode)
{
    const ThemeSettings defaults;
    setThemeSettings (themeSettings, defaults.primaryHue, defaults.secondaryHue, 1.0f, 1.0f, true,
                      defaults.glowIntensity, true);
    setSystemHighContrast (themeSettings, false);
    setContrastMode (themeSettings, contrastMode);
}

TEST (EditorKitRender, StripCombosKnobCardsAndWarningCard)
{
    struct Sheet
    {
        int contrastMode;
        const char* name;
        const char* title;
    };
    const Sheet sheets[] = {{1, "editor_kit_standard", "Editor kit - Standard contrast"},
                            {2, "editor_kit_medium", "Editor kit - Medium contrast"},
                            {3, "editor_kit_high", "Editor kit - High contrast"}};

    for (const auto& sheet : sheets)
    {
        setContrast (sheet.contrastMode);
        // A new sheet, and with it a new processor, is built per level after the contrast is set,
        // so every widget picks up that level's style.
        EditorKitSheet component (sheet.title);
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto image = tz_test::renderComponent (component, scale);
            // The image width must be sheetWidth times the scale, rounded, e.g. twice sheetWidth
            // at 2x.
            ASSERT_EQ (image.getWidth(), juce::roundToInt (static_cast<float> (sheetWidth) * scale));

            // A widget that failed to draw would leave its area in the sheet's background colour.
            const auto background = Theme::colours()[5];
            // Each child's bounds are scaled into image pixels and scanned row by row; both loops
            // stop at the first pixel that differs from the background.
            for (auto* child : component.getChildren())
            {
                const auto area = (child->getBounds().toFloat() * scale).getSmallestIntegerContainer();
                bool drawn = false;
                for (int y = area.getY(); y < area.getBottom() && !drawn; ++y)
                    for (int x = area.getX(); x < area.getRight() && !drawn; ++x)
                        drawn = image.getPixelAt (x, y) != background;
                EXPECT_TRUE (drawn) << child->getName() << " at " << child->getBounds().toString() << " @" << scale;
            }

            // Saved with a "_x1" or "_x2" suffix, unlike the "_1x" form used by the other render
            // tests.
            tz_test::saveRender (image, juce::String (sheet.name) + "_x" + juce::String (juce::roundToInt (scale)));
        }
    }
    setContrast (0);
}
} // namespace
