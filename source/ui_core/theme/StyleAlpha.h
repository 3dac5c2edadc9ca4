#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
/** A style's alpha float as a byte: 0 at or below 0, 255 at or above 1, else times 255 rounded to nearest. */
inline juce::uint8 styleAlphaByte (float alpha) noexcept
{
    if (!(alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f));
}

/** A style colour drawn with its paired alpha float: the colour's own alpha is replaced. */
inline juce::Colour withStyleAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (styleAlphaByte (alpha));
}

/** A colour with its alpha multiplied by a factor (rounded to nearest, limited to 0..255), channels kept. */
inline juce::Colour withAlphaScaledBy (juce::Colour colour, float factor) noexcept
{
    const auto alpha = juce::roundToInt (static_cast<float> (colour.getAlpha()) * factor);
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0, 255, alpha)));
}

/** The factor a widget's text alpha is multiplied by: 1 when it and every parent are enabled, else 0.4. */
inline float textAlphaFactor (bool enabled) noexcept
{
    return enabled ? 1.0f : 0.4f;
}

/** A text colour as a widget draws it: at 40 % of its alpha while the widget or an ancestor is disabled. */
inline juce::Colour textColourWhenEnabled (juce::Colour colour, bool enabled) noexcept
{
    return withAlphaScaledBy (colour, textAlphaFactor (enabled));
}
} // namespace ui_core
