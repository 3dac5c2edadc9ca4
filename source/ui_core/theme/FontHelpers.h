#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
/** A font of the given typeface at a height in logical pixels (no point height). Never restyle the result with
    setBold or withStyle: that drops an embedded typeface in favour of a system lookup. */
juce::Font makeFontFromTypeface (const juce::Typeface::Ptr& typeface, float height);

/** A plain font of the framework's default typeface at a height in logical pixels. */
juce::Font makeDefaultFont (float height);

/** The same font with an extra kerning factor (a fraction of the height added after each glyph). */
juce::Font withTracking (const juce::Font& font, float extraKerningFactor);

/** The width in logical pixels of a single line of text drawn in a font. */
float getStringWidth (const juce::Font& font, const juce::String& text);
} // namespace ui_core
