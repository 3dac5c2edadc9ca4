#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace ui_core
{
/** The alpha byte of a control style's alpha float: 0 at or below 0, 255 at or above 1, else a x 255 rounded. */
inline juce::uint8 controlAlphaByte (float alpha) noexcept
{
    if (!(alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (std::lround (alpha * 255.0f));
}

/** A control style's colour with its alpha replaced by the style's alpha float. */
inline juce::Colour withControlAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (controlAlphaByte (alpha));
}

/** A text colour with its alpha multiplied by a factor (0.4 while disabled), rounded, at most 255. */
inline juce::Colour withTextAlphaFactor (juce::Colour colour, float factor) noexcept
{
    const auto alpha = std::lround (static_cast<float> (colour.getAlpha()) * factor);
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0L, 255L, alpha)));
}

/** The text alpha factor of a control: 1 when it and every parent are enabled, else 0.4. */
inline float controlTextAlphaFactor (bool enabled) noexcept
{
    return enabled ? 1.0f : 0.4f;
}
} // namespace ui_core
