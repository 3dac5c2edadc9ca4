#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{
/** The font and four colours of a popup menu, applied by `ComboBoxPopupLookAndFeel`. */
struct PopupStyle
{
    /** Font of the menu's items. */
    juce::Font font = makeDefaultFont (14.0f);
    juce::Colour backgroundColour{0xff555555};
    juce::Colour textColour{0xffffffff};
    juce::Colour highlightedTextColour{0xffffffff};
    juce::Colour highlightedBackgroundColour{0x4c808080};

    /** Equality of the font (`juce::Font` equality) and of every colour. */
    bool operator== (const PopupStyle&) const = default;
};
} // namespace ui_core
