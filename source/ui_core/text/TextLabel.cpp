/*
 * Lays out and paints a fixed caption. The text area is the component minus the insets on each
 * side, recomputed on resize and on a style change. paint fills the background, draws an optional
 * focus outline and fits the text on one line. The file also holds the inset helper shared with
 * the text button, and the themed caption style.
 */
#include "ui_core/text/TextLabel.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

#include <cmath>

namespace ui_core
{
juce::Rectangle<float> getInsetTextArea (int width, int height, int insetX, int insetY) noexcept
{
    // Insets apply on both sides and the size clamps at zero. Width 100 and height 20 with insets
    // 10 and 6 give (10, 6, 80, 8); width 15 with insetX 10 gives width 0.
    return {static_cast<float> (insetX), static_cast<float> (insetY),
            static_cast<float> (juce::jmax (0, width - 2 * insetX)),
            static_cast<float> (juce::jmax (0, height - 2 * insetY))};
}

TextLabel::TextLabel (const juce::String& labelText) : text (labelText)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

TextLabel::~TextLabel() = default;

void TextLabel::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    updateTextArea();
    repaint();
}

int TextLabel::getPreferredHeight() const
{
    // Font height 11 with insetY 0 and minHeight 14 gives 14; font height 14.5 with insetY 2 gives
    // ceil (18.5) = 19.
    const auto fontHeight = style.font.getHeight() + 2.0f * static_cast<float> (style.insetY);
    return static_cast<int> (std::ceil (juce::jmax (static_cast<float> (style.minHeight), fontHeight)));
}

void TextLabel::updateTextArea()
{
    textArea = getInsetTextArea (getWidth(), getHeight(), style.insetX, style.insetY);
}

void TextLabel::resized()
{
    updateTextArea();
}

void TextLabel::paint (juce::Graphics& g)
{
    if (style.backgroundColour.getAlpha() != 0)
    {
        g.setColour (style.backgroundColour);
        g.fillRect (getLocalBounds());
    }

    // The true argument counts focus held by a child component as well.
    if (style.showFocusOutline && hasKeyboardFocus (true))
    {
        const auto t = style.focusOutlineThickness;
        juce::Path outline;
        outline.addRectangle (getLocalBounds().toFloat().expanded (t * 0.5f));
        g.setColour (style.focusOutlineColour);
        g.strokePath (outline, juce::PathStrokeType (t));
    }

    if (textArea.getWidth() <= 0.0f || textArea.getHeight() <= 0.0f)
        updateTextArea();

    const auto enabled = isEnabled();
    // A disabled label switches to disabledTextColour, which textColourWhenEnabled then dims.
    g.setColour (textColourWhenEnabled (enabled ? style.textColour : style.disabledTextColour, enabled));
    g.setFont (style.font);
    g.drawFittedText (style.uppercase ? text.toUpperCase() : text, textArea.toNearestInt(),
                      juce::Justification (style.justification), 1, 1.0f);
}

void TextLabel::focusGained (FocusChangeType)
{
    if (style.showFocusOutline)
        repaint();
}

void TextLabel::focusLost (FocusChangeType)
{
    if (style.showFocusOutline)
        repaint();
}

TextLabel::Style makeTextLabelStyle()
{
    TextLabel::Style style;
    const auto& palette = Theme::colours();
    style.font = withTracking (makeFont (interMedium, 11.0f), 0.1f);
    style.uppercase = true;
    style.justification = juce::Justification::centred;
    style.textColour = palette[11];
    style.disabledTextColour = palette[12];
    style.minHeight = 14;
    return style;
}
} // namespace ui_core
