/*
 * Checks the bar widget factories. Each inline combo box is compared against a table row giving
 * its label, items, width sample and tooltip. Its expected width is the wider of the upper-cased
 * label and the width sample, each measured with the style's own font, plus insetX on each side.
 * The logo button is checked twice: first for its default layers, then after being given a set
 * where one SVG is malformed, and finally by painting it.
 */
#include "editor/style/BarWidgetFactories.h"
#include "editor/style/EditorStyles.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}

// One row of the combo table: the factory to call, the expected label, the item texts in order,
// the item whose value-font width sets the combo width, and the expected tooltip.
struct ComboCase
{
    std::function<std::unique_ptr<ui_core::InlineComboBox>()> create;
    const char* label;
    std::vector<const char*> items;
    const char* widthSample;
    const char* tooltip;
};

TEST (BarWidgetFactories, CombosHaveTheirItemsSizesAndTooltips)
{
    const std::vector<ComboCase> cases{
        {createAlgorithmCombo,
         "Algo",
         {"ODR", "Mean"},
         "Mean",
         "Algorithm used to estimate the transfer function from captured samples."},
        {createCaptureLengthCombo,
         "Size",
         {"16k", "32k", "64k", "128k"},
         "128k",
         "Number of samples used to fit the curve. More samples takes longer to capture but considers more context."},
        {createTimeWindowCombo,
         "Size",
         {"500", "1k", "2k", "4k", "8k"},
         "500",
         "Time-domain window length in samples (only used in time mode)."},
        {createModeCombo,
         "Mode",
         {"tfunc", "time"},
         "tfunc",
         "tfunc: X vs Y transfer function plot. time: time-domain scope of both inputs."},
    };

    for (const auto& c : cases)
    {
        // Tags every failure in this iteration with the label; two rows share "Size", so their
        // items or tooltip tell them apart in a failure.
        SCOPED_TRACE (c.label);
        const auto combo = c.create();
        const auto& style = combo->getStyle();
        EXPECT_TRUE (style == ui_core::makeInlineComboBoxStyle());
        EXPECT_EQ (combo->getLabel(), c.label);
        EXPECT_EQ (combo->getTooltip(), c.tooltip);
        // The factories leave nothing selected rather than choosing the first item.
        EXPECT_EQ (combo->selectedId, -1);

        ASSERT_EQ (combo->getItems().size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i)
        {
            const auto& item = combo->getItems()[i];
            EXPECT_EQ (item.text, c.items[i]);
            // Ids are 1-based in item order, e.g. "32k" at index 1 has id 2.
            EXPECT_EQ (item.id, static_cast<int> (i) + 1);
            EXPECT_TRUE (item.shortText.isEmpty());
            EXPECT_FALSE (item.separator);
            EXPECT_FALSE (item.isTicked);
        }

        // Width example: if the upper-cased label measures 30 px, the sample 40 px and insetX is
        // 6, the combo must be 40 + 2 * 6 = 52 wide.
        const auto labelWidth = textWidth (style.labelFont, juce::String (c.label).toUpperCase());
        const auto valueWidth = textWidth (style.valueFont, c.widthSample);
        EXPECT_EQ (combo->getWidth(), juce::jmax (labelWidth, valueWidth) + 2 * style.insetX);
        EXPECT_EQ (combo->getHeight(), 50);
    }

    // insetX is pinned on its own, because the width check above would still pass if the style and
    // the width changed together.
    EXPECT_EQ (createAlgorithmCombo()->getStyle().insetX, 6);
}

TEST (BarWidgetFactories, LogoHasSixLayersAndABrokenLayerStaysEmpty)
{
    const auto logo = createLogoButton();
    EXPECT_EQ (logo->getName(), "logo");
    EXPECT_TRUE (logo->getStyle() == makeLogoButtonStyle());
    for (const auto& layer : logo->layers)
        EXPECT_NE (layer, nullptr);

    // The third entry is an unterminated SVG: its slot must end up null while the layers around it
    // still load.
    setLogoLayers (*logo, {BinaryData::logo_layer1_svg, BinaryData::logo_layer2_svg, "<svg unclosed",
                           BinaryData::logo_layer4_svg, BinaryData::logo_layer5_svg, BinaryData::logo_layer6_svg});
    EXPECT_EQ (logo->layers[2], nullptr);
    EXPECT_NE (logo->layers[1], nullptr);

    logo->setSize (68, 68);
    juce::Image image (juce::Image::ARGB, 68, 68, true);
    juce::Graphics g (image);
    logo->paintEntireComponent (g, true);
    // Centre pixel of the 68x68 image: non-zero alpha shows painting skips the null layer instead
    // of stopping at it.
    EXPECT_NE (image.getPixelAt (34, 34).getAlpha(), 0) << "the remaining layers still draw";
}
} // namespace
