/*
 * Thin wrappers over juce::Font that build fonts at a pixel height from a typeface or the default
 * face, add tracking and measure text; a null typeface yields the default font.
 */
#include "ui_core/theme/FontHelpers.h"

namespace ui_core
{
juce::Font makeFontFromTypeface (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return makeDefaultFont (height);

    return juce::Font (typeface).withHeight (height);
}

juce::Font makeDefaultFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

juce::Font withTracking (const juce::Font& font, float extraKerningFactor)
{
    return font.withExtraKerningFactor (extraKerningFactor);
}

float getStringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace ui_core
