#pragma once

#include "ui_core/theme/StyleAlpha.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_panels
{
/** Draws a shape the way the bar strip and the pop-up cards draw themselves: a soft drop shadow when the style's
    `shadowAlpha` is above 0, the fill at `backgroundAlpha`, then the outline at `outlineAlpha` (skipped at 0 when
    `outlineOnlyWhenVisible` is set). Works with any style that has the strip's nine fields. */
template <typename CardStyle>
void paintCard (juce::Graphics& g, const juce::Path& shape, const CardStyle& style, bool outlineOnlyWhenVisible)
{
    if (style.shadowAlpha > 0.0f)
        juce::DropShadow (ui_core::withStyleAlpha (juce::Colour (0xff000000), style.shadowAlpha), style.shadowRadius,
                          {0, style.shadowOffsetY})
            .drawForPath (g, shape);

    g.setColour (ui_core::withStyleAlpha (style.backgroundColour, style.backgroundAlpha));
    g.fillPath (shape);

    if (outlineOnlyWhenVisible && !(style.outlineAlpha > 0.0f))
        return;

    g.setColour (ui_core::withStyleAlpha (style.outlineColour, style.outlineAlpha));
    g.strokePath (shape, juce::PathStrokeType (style.outlineThickness));
}

/** The outline of a pop-up card: the two top corners rounded by `cornerRadius` (at most half the width and half the
    height), the bottom edge square so that the card sits on what lies below it. */
inline juce::Path makeTopRoundedCard (juce::Rectangle<float> bounds, float cornerRadius)
{
    juce::Path shape;
    shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerRadius,
                               cornerRadius, true, true, false, false);
    return shape;
}
} // namespace ui_panels
