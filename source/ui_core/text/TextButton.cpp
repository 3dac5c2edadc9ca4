/*
 * Implements a push button that paints itself from its Style. setText and setStyle store a changed
 * value, recompute the inset text area and repaint; resized repeats the same layout step. At paint
 * time the static getStateColours picks fill, text and outline colours from the style and a
 * DrawState. That DrawState is built from enablement, toggle state and the framework's highlight
 * and down flags. makeThemedTextButtonStyle fills a Style from the theme's palette, surface
 * colours, opacities and one button variant.
 */
#include "ui_core/text/TextButton.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/text/TextLabel.h"
#include "ui_core/theme/Theme.h"

namespace ui_core
{
TextButton::TextButton (const juce::String& name) : juce::Button (name)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setClickingTogglesState (false);
}

TextButton::~TextButton() = default;

void TextButton::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    updateTextArea();
    repaint();
}

void TextButton::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    updateTextArea();
    repaint();
}

TextButton::StateColours TextButton::getStateColours (const Style& s, DrawState state)
{
    StateColours result;

    // Fill priority is disabled, then toggled (its alpha chosen by down, then hover, then rest),
    // then down, then hover. A disabled button therefore shows the resting background and alpha.
    if (state.disabled)
        result.fill = withStyleAlpha (s.backgroundColour, s.backgroundAlpha);
    else if (state.toggledOn)
        result.fill = withStyleAlpha (s.backgroundToggledColour, state.down          ? s.toggledDownAlpha
                                                                 : state.highlighted ? s.toggledHoverAlpha
                                                                                     : s.toggledAlpha);
    else if (state.down)
        result.fill = withStyleAlpha (s.backgroundDownColour, s.backgroundDownAlpha);
    else if (state.highlighted)
        result.fill = withStyleAlpha (s.backgroundHoverColour, s.backgroundHoverAlpha);
    else
        result.fill = withStyleAlpha (s.backgroundColour, s.backgroundAlpha);

    // Text priority differs from the fill: down beats toggled, so a pressed toggled button shows
    // textDownColour. A toggled colour with alpha 0 falls back to textColour.
    if (state.disabled)
        result.text = textColourWhenEnabled (s.textDisabledColour, false);
    else if (state.down)
        result.text = s.textDownColour;
    else if (state.toggledOn)
        result.text = s.textToggledColour.getAlpha() != 0 ? s.textToggledColour : s.textColour;
    else if (state.highlighted)
        result.text = s.textHoverColour;
    else
        result.text = s.textColour;

    // Outlines ignore the disabled flag, so a disabled button keeps the outline its other flags
    // select.
    if (state.down)
        result.outline = s.outlineDownColour;
    else if (state.toggledOn)
        result.outline = s.outlineToggledColour;
    else if (state.highlighted)
        result.outline = s.outlineHoverColour;
    else
        result.outline = s.outlineColour;

    return result;
}

void TextButton::updateTextArea()
{
    textArea = getInsetTextArea (getWidth(), getHeight(), style.insetX, style.insetY);
}

void TextButton::resized()
{
    updateTextArea();
}

void TextButton::focusGained (FocusChangeType)
{
    repaint();
}

void TextButton::focusLost (FocusChangeType)
{
    repaint();
}

void TextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto colours = getStateColours (
        style, {!isEnabled(), getToggleState(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown});
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (colours.fill);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // The text area starts as an empty rectangle, so a paint with no layout since the last size
    // change still finds an area to draw in.
    if (textArea.getWidth() <= 0.0f || textArea.getHeight() <= 0.0f)
        updateTextArea();

    g.setColour (colours.text);
    g.setFont (style.font);
    // Draws one line with a minimum horizontal scale of 1.0, so the font is never squeezed to make
    // long text fit.
    g.drawFittedText (style.uppercase ? text.toUpperCase() : text, textArea.toNearestInt(),
                      juce::Justification (style.justification), 1, 1.0f);

    g.setColour (colours.outline);
    // The outline is inset by half a pixel so the 1-pixel stroke lies inside the bounds. A 40x28
    // button strokes (0.5, 0.5, 39, 27), and jmax keeps the size at 0 for bounds under 1 pixel.
    g.drawRoundedRectangle (
        {0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f)},
        style.cornerRadius, 1.0f);
}

TextButton::Style makeThemedTextButtonStyle()
{
    TextButton::Style style;
    const auto& palette = Theme::colours();
    const auto& surface = Theme::surfaceColours();
    const auto& opacities = Theme::opacities();
    const auto variant = Theme::buttonVariants()[3];
    const auto textStyle = Theme::makeTextStyle (Theme::buttonToken);

    style.font = textStyle.font;
    style.uppercase = textStyle.uppercase != 0;
    style.justification = juce::Justification::centred;
    style.textColour = variant.colours[3];
    style.textHoverColour = variant.colours[4];
    style.textDownColour = palette[9];
    style.textDisabledColour = palette[12];
    style.textToggledColour = palette[7];
    // All four fills share one surface colour, so the states differ only through the alpha values
    // set below.
    style.backgroundColour = surface[0];
    style.backgroundHoverColour = surface[0];
    style.backgroundDownColour = surface[0];
    style.backgroundToggledColour = surface[0];
    style.outlineColour = surface[3];
    style.outlineHoverColour = palette[16];
    style.outlineDownColour = palette[18];
    style.outlineToggledColour = surface[4];
    style.backgroundAlpha = opacities[6];
    style.backgroundHoverAlpha = opacities[7];
    style.backgroundDownAlpha = opacities[8];
    style.toggledAlpha = opacities[9];
    style.toggledHoverAlpha = opacities[10];
    style.toggledDownAlpha = opacities[11];
    style.cornerRadius = variant.cornerRadius;
    style.insetX = variant.insetX;
    style.insetY = variant.insetY;
    style.height = variant.height;
    style.minWidth = variant.minWidth;
    return style;
}
} // namespace ui_core
