/*
 * Builds the control bar's combo boxes and its logo button. Every combo goes through one helper.
 * The helper adds the items with ids counting from 1 and applies the theme. It makes the box 50
 * pixels high and as wide as the wider of its upper-cased label and a sample value, plus the
 * style's inset on each side. The logo button gets its style and six embedded SVG texts, which are
 * parsed into its layers before it is rebuilt.
 */
#include "editor/style/BarWidgetFactories.h"

#include "editor/style/EditorStyles.h"

#include <BinaryData.h>

#include <cmath>
#include <initializer_list>

namespace
{
constexpr int comboHeight = 50;

// Width of one line of text as laid out unbounded, rounded up to a whole pixel.
int measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // The line is given a width of 1.0e10 so it is never curtailed, and the bounding box includes
    // whitespace, so leading or trailing spaces add to the width.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}

// A themed box with its items (ids 1..n in order), as wide as its label or its widest value needs and 50 high.
std::unique_ptr<ui_core::InlineComboBox> createBarCombo (const char* label, std::initializer_list<const char*> items,
                                                         const char* widthSample, const char* tooltip)
{
    auto combo = std::make_unique<ui_core::InlineComboBox> (label);
    const auto style = ui_core::makeInlineComboBoxStyle();
    combo->setStyle (style);

    auto id = 1;
    for (const auto* text : items)
        combo->addItem (text, id++, {});

    const auto labelWidth = measureTextWidth (style.labelFont, juce::String (label).toUpperCase());
    const auto valueWidth = measureTextWidth (style.valueFont, widthSample);
    // For example, a label 40 pixels wide, a sample 55 pixels wide and an inset of 8 give 55 + 16
    // = 71 pixels.
    combo->setSize (juce::jmax (labelWidth, valueWidth) + 2 * style.insetX, comboHeight);
    combo->setTooltip (tooltip);
    return combo;
}
} // namespace

void setLogoLayers (ui_core::MultiLayerLogoButton& logo,
                    const std::array<const char*, ui_core::MultiLayerLogoButton::numLayers>& svgTexts)
{
    for (size_t i = 0; i < svgTexts.size(); ++i)
    {
        const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (svgTexts[i]));
        // A text that fails to parse sets its layer to null instead of keeping the previous
        // drawable.
        logo.layers[i] = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    }

    // Rebuilt once, after all layers are set, then laid out and repainted so the new drawables
    // show.
    logo.rebuildLayers();
    logo.resized();
    logo.repaint();
}

std::unique_ptr<ui_core::MultiLayerLogoButton> createLogoButton()
{
    auto logo = std::make_unique<ui_core::MultiLayerLogoButton> ("logo");
    logo->setStyle (makeLogoButtonStyle());
    setLogoLayers (*logo, {BinaryData::logo_layer1_svg, BinaryData::logo_layer2_svg, BinaryData::logo_layer3_svg,
                           BinaryData::logo_layer4_svg, BinaryData::logo_layer5_svg, BinaryData::logo_layer6_svg});
    return logo;
}

std::unique_ptr<ui_core::InlineComboBox> createAlgorithmCombo()
{
    return createBarCombo ("Algo", {"ODR", "Mean"}, "Mean",
                           "Algorithm used to estimate the transfer function from captured samples.");
}

std::unique_ptr<ui_core::InlineComboBox> createCaptureLengthCombo()
{
    return createBarCombo ("Size", {"16k", "32k", "64k", "128k"}, "128k",
                           "Number of samples used to fit the curve. More samples takes longer to capture but "
                           "considers more context.");
}

std::unique_ptr<ui_core::InlineComboBox> createTimeWindowCombo()
{
    return createBarCombo ("Size", {"500", "1k", "2k", "4k", "8k"}, "500",
                           "Time-domain window length in samples (only used in time mode).");
}

std::unique_ptr<ui_core::InlineComboBox> createModeCombo()
{
    return createBarCombo ("Mode", {"tfunc", "time"}, "tfunc",
                           "tfunc: X vs Y transfer function plot. time: time-domain scope of both inputs.");
}
