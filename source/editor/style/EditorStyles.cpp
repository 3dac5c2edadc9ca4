/*
 * Builds the editor's style records from the current theme. Each factory fills a fresh record from
 * the palette, spacing, radii and fonts at the moment it is called, so a caller that wants theme
 * changes must call again. The two pop-up cards start from one shared panel template and the icon
 * buttons from one shared base, each then overriding only what differs. The plot's colours go
 * through a token record that is cached and recomputed only when the theme's version counter
 * moves, and the visualiser style copies from it.
 */
#include "editor/style/EditorStyles.h"

#include "ui_core/theme/Theme.h"

namespace
{
using ui_core::Theme::neutralShade;
using ui_core::Theme::primaryShade;
using ui_core::Theme::secondaryShade;

constexpr float stripCornerRadius = 6.0f;

VisualizerTokens computeVisualizerTokens()
{
    // Only the colours come from the theme; the alphas, thicknesses and corner radius keep the
    // defaults declared on the struct.
    VisualizerTokens tokens;
    tokens.traceColour = primaryShade (6);
    tokens.coreColour = primaryShade (10);
    tokens.secondaryTraceColour = secondaryShade (7);
    tokens.secondaryCoreColour = secondaryShade (10);
    tokens.gridColour = neutralShade (4, 2);
    return tokens;
}

// A text style's font at a given height; left alone when it already has (about) that height.
juce::Font fontAtHeight (const ui_core::TextToken& token, float height)
{
    const auto font = ui_core::Theme::makeTextStyle (token).font;
    // Comparing first keeps the theme's font as it is when the requested height already matches
    // within floating-point tolerance, instead of rebuilding it with withHeight.
    return juce::approximatelyEqual (font.getHeight(), height) ? font : font.withHeight (height);
}

// The fields both pop-up cards share.
template <typename PanelStyle> PanelStyle makePanelStyle()
{
    const auto& palette = ui_core::Theme::colours();
    PanelStyle style;
    style.backgroundColour = palette[0];
    style.backgroundAlpha = 0.98f;
    style.outlineColour = palette[17];
    style.outlineAlpha = 0.6f;
    style.outlineThickness = 1.0f;
    style.cornerRadius = 8.0f;
    style.shadowAlpha = 0.3f;
    style.shadowOffsetY = -2;
    style.shadowRadius = 8;
    style.contentInset = ui_core::Theme::spacing()[0];
    return style;
}

// The fields the three icon buttons share.
ui_core::IconButton::Style makeIconButtonBase()
{
    const auto& palette = ui_core::Theme::colours();
    ui_core::IconButton::Style style;
    style.iconHoverColour = palette[54];
    style.iconDownColour = palette[57];
    style.iconDisabledColour = palette[58];
    // Zero alpha in the ARGB value, so the resting background is transparent; the hover and
    // pressed fills are set by the two variants below.
    style.backgroundColour = juce::Colour (0x00000000);
    style.focusRingColour = palette[19];
    style.toggledOutlineColour = palette[19];
    style.cornerRadius = ui_core::Theme::controlColours().cornerRadius;
    style.inset = 8;
    style.iconSize = 27;
    style.showFocusRing = false;
    return style;
}
} // namespace

const VisualizerTokens& getVisualizerTokens()
{
    static VisualizerTokens tokens;
    // Starts at -1, so the first call computes the tokens unless the theme version is itself -1.
    static int stamp = -1;

    const auto version = ui_core::themeSettings.version.load (std::memory_order_relaxed);
    if (version != stamp)
    {
        // The record is overwritten in place, so a reference returned earlier sees the new colours
        // rather than dangling.
        tokens = computeVisualizerTokens();
        stamp = version;
    }
    return tokens;
}

ui_core::IconButton::Style makeIconButtonStyle()
{
    const auto& variant = ui_core::Theme::buttonVariants()[0];
    auto style = makeIconButtonBase();
    // The icon keeps the same colour when toggled, so a toggled button differs only by the base's
    // toggled outline.
    style.iconColour = ui_core::Theme::controlColours().colours[2];
    style.iconToggledColour = ui_core::Theme::controlColours().colours[2];
    // In both icon styles, hover fills use the variant's entries at index 1 and pressed fills
    // those at index 2.
    style.hoverBackgroundColour = variant.colours[1];
    style.downBackgroundColour = variant.colours[2];
    style.hoverBackgroundAlpha = variant.alphas[1];
    style.downBackgroundAlpha = variant.alphas[2];
    return style;
}

ui_core::IconButton::Style makeAccentIconButtonStyle()
{
    const auto& palette = ui_core::Theme::colours();
    const auto& variant = ui_core::Theme::buttonVariants()[3];
    auto style = makeIconButtonBase();
    style.iconColour = palette[55];
    // Here the toggled icon takes the same palette entry as the base's hover colour.
    style.iconToggledColour = palette[54];
    style.hoverBackgroundColour = variant.colours[1];
    style.downBackgroundColour = variant.colours[2];
    style.hoverBackgroundAlpha = variant.alphas[1];
    style.downBackgroundAlpha = variant.alphas[2];
    return style;
}

ui_core::MultiLayerLogoButton::Style makeLogoButtonStyle()
{
    const auto light = neutralShade (8, 0);
    const auto dark = neutralShade (0, 0);
    const auto lighter = neutralShade (9, 0);

    ui_core::MultiLayerLogoButton::Style style;
    // One tint per layer, bottom layer first, in the order createLogoButton passes the SVG layers;
    // the third and fifth layers stay dark on hover while the others change.
    style.normalColours = {light, light, dark, light, dark, light};
    style.hoverColours = {lighter, primaryShade (10), dark, lighter, dark, ui_core::Theme::colours()[45]};
    style.logoSize = 64;
    style.inset = 2;
    style.cornerRadius = 6.0f;
    // A transparent colour with zero alpha, so hovering changes only the layer tints.
    style.hoverBackdropColour = juce::Colour (0x00000000);
    style.hoverBackdropAlpha = 0.0f;
    return style;
}

ui_panels::HorizontalStrip::Style makeTopStripStyle()
{
    const auto& palette = ui_core::Theme::colours();
    ui_panels::HorizontalStrip::Style style;
    style.backgroundColour = palette[0];
    style.backgroundAlpha = 1.0f;
    style.outlineColour = palette[18];
    style.outlineAlpha = 0.3f;
    style.outlineThickness = 1.0f;
    style.cornerRadius = stripCornerRadius;
    style.shadowAlpha = 0.06f;
    style.shadowOffsetY = 1;
    style.shadowRadius = 3;
    return style;
}

ui_core::WaveformVisualizer::Style makeVisualizerStyle()
{
    const auto& palette = ui_core::Theme::colours();
    const auto& tokens = getVisualizerTokens();
    // One spacing step, converted to float, used for both the left and right margins below.
    const auto sideMargin = static_cast<float> (ui_core::Theme::spacing()[7]);

    ui_core::WaveformVisualizer::Style style;
    style.backgroundColour = palette[5];
    style.traceColour = tokens.traceColour;
    style.traceThickness = tokens.traceThickness;
    // Glow settings are copied at call time, so a later change to the theme record needs a fresh
    // style.
    style.glowEnabled = ui_core::themeSettings.glowEnabled;
    style.glowIntensity = ui_core::themeSettings.glowIntensity;
    style.glowSpreadScale = 1.0f;
    style.glowSpread = 24.0f;
    style.coreColour = tokens.coreColour;
    style.coreThickness = 1.0f;
    style.secondaryTraceColour = tokens.secondaryTraceColour;
    style.secondaryCoreColour = tokens.secondaryCoreColour;
    style.secondaryThickness = 1.75f;
    style.secondaryAlpha = 0.7f;
    style.gridColour = tokens.gridColour;
    style.gridLineThickness = tokens.lineThickness;
    // The plain grid is off; the lines drawn come from the graticule, which reuses the grid colour
    // with the token alphas for minor, major and centre lines.
    style.showGrid = false;
    style.gridDivisions = 8;
    style.marginLeft = sideMargin;
    style.marginRight = sideMargin;
    style.marginTop = 0.0f;
    style.marginBottom = 0.0f;
    style.showGraticule = true;
    style.graticuleMinorColour = tokens.gridColour;
    style.graticuleMinorAlpha = tokens.minorLineAlpha;
    style.graticuleMajorEvery = 2;
    style.graticuleMajorColour = tokens.gridColour;
    style.graticuleMajorAlpha = tokens.majorLineAlpha;
    style.graticuleCentreColour = tokens.gridColour;
    style.graticuleCentreAlpha = tokens.centreLineAlpha;
    style.borderColour = tokens.gridColour;
    style.borderAlpha = tokens.borderAlpha;
    style.borderThickness = tokens.lineThickness;
    style.cornerRadius = tokens.cornerRadius;
    style.drawBezel = true;
    style.bezelColour = palette[1];
    style.drawInnerShadow = true;
    // Reads cornerRadius back from the style, so it must stay after the assignment above; with the
    // default tokens this gives a shadow size of 6.
    style.innerShadowSize = style.cornerRadius;
    style.innerShadowStrength = 1.0f;
    return style;
}

ui_core::TooltipDisplayPanel::Style makeTooltipPanelStyle()
{
    const auto typeface = ui_core::Theme::getTypeface (ui_core::FontFamily::nunito, ui_core::FontWeight::medium);

    ui_core::TooltipDisplayPanel::Style style;
    style.backgroundColour = ui_core::Theme::colours()[1];
    style.textColour = neutralShade (6, 1);
    // Nunito medium at 16.05 with 0.05 tracking; unlike the other fonts here it is built from the
    // typeface directly instead of from a text token.
    style.font = ui_core::withTracking (ui_core::makeFontFromTypeface (typeface, 16.05f), 0.05f);
    style.insetX = ui_core::Theme::spacing()[1];
    style.cornerRadius = 0.0f;
    // A transparent outline of zero thickness, so only the background fill shows.
    style.outlineColour = juce::Colour (0x00000000);
    style.outlineThickness = 0.0f;
    style.backgroundAlpha = 1.0f;
    return style;
}

ui_core::NumberBox::Style makeLatencyBoxStyle()
{
    auto style = ui_core::makeNumberBoxStyle();
    // Only the suffix is cleared; every other field keeps the themed number box's values.
    style.suffix = {};
    return style;
}

ui_core::ReadoutStyle makeValueDisplayStyle()
{
    const auto& palette = ui_core::Theme::colours();
    const auto inset = ui_core::Theme::spacing()[4];

    ui_core::ReadoutStyle style;
    style.valueFont = ui_core::makeFont (ui_core::interSemiBold, 14.0f);
    style.labelFont = ui_core::withTracking (ui_core::makeFont (ui_core::interMedium, 11.0f), 0.1f);
    style.labelColour = palette[11];
    style.valueColour = palette[45];
    style.backgroundColour = juce::Colour (0x00000000);
    style.backgroundAlpha = 0.0f;
    style.hoverBackgroundColour = palette[2];
    style.hoverBackgroundAlpha = 0.3f;
    style.activeBackgroundColour = palette[2];
    style.activeBackgroundAlpha = 0.5f;
    style.borderColour = palette[17];
    style.borderAlpha = 0.6f;
    style.borderThickness = 1.0f;
    style.cornerRadius = 4.0f;
    style.insetX = inset;
    style.insetY = inset;
    return style;
}

ui_panels::ScaleControlsPanel::Style makeScaleControlsPanelStyle()
{
    auto style = makePanelStyle<ui_panels::ScaleControlsPanel::Style>();
    style.knobGap = ui_core::Theme::spacing()[7];
    style.labelGap = ui_core::Theme::spacing()[4];
    return style;
}

ui_panels::SmoothingControlsPanel::Style makeSmoothingControlsPanelStyle()
{
    return makePanelStyle<ui_panels::SmoothingControlsPanel::Style>();
}

ui_core::WarningOverlayPanel::Style makeWarningOverlayStyle()
{
    const auto& palette = ui_core::Theme::colours();
    ui_core::WarningOverlayPanel::Style style;
    style.backgroundColour = palette[1];
    style.borderColour = palette[17];
    // Radius, stroke width and the fill and border palette entries are the same theme entries the
    // update dialog paints its card with.
    style.cornerRadius = ui_core::Theme::radii()[7];
    style.borderWidth = ui_core::Theme::strokeWidths()[1];
    style.contentInset = 24;
    style.titleGap = ui_core::Theme::spacing()[7];
    style.titleColour = palette[8];
    // Title and message heights are the same 19.26 and 14.98 the update dialog uses with these
    // text tokens.
    style.titleFont = fontAtHeight (ui_core::Theme::headingToken, 19.26f);
    style.messageColour = palette[11];
    style.messageFont = fontAtHeight (ui_core::Theme::bodyToken, 14.98f);
    style.diagramBoxColour = palette[8];
    style.diagramArrowColour = palette[11];
    style.diagramFont = fontAtHeight (ui_core::Theme::bodyToken, 11.77f);
    style.diagramHeight = 100;
    style.sectionGap = ui_core::Theme::spacing()[8];
    return style;
}
