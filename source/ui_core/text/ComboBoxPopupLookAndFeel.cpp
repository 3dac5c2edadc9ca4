/*
 * A V4 look that carries a `PopupStyle`: `setPopupStyle` writes the style's four menu colours into
 * the look's colour table, and `getPopupMenuFont` returns the style's font. `hasOpenMenu` scans
 * the desktop windows for one drawn with this look. `dismissOpenMenus`, which the destructor also
 * runs, closes every active menu when such a window exists.
 */
#include "ui_core/text/ComboBoxPopupLookAndFeel.h"

namespace ui_core
{
ComboBoxPopupLookAndFeel::ComboBoxPopupLookAndFeel() = default;

ComboBoxPopupLookAndFeel::~ComboBoxPopupLookAndFeel()
{
    dismissOpenMenus();
}

void ComboBoxPopupLookAndFeel::setPopupStyle (const PopupStyle& newStyle)
{
    // Equal styles leave the colour table untouched, so the combo boxes can call this repeatedly.
    if (newStyle == style)
        return;

    style = newStyle;
    setColour (juce::PopupMenu::backgroundColourId, style.backgroundColour);
    setColour (juce::PopupMenu::textColourId, style.textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, style.highlightedBackgroundColour);
    setColour (juce::PopupMenu::highlightedTextColourId, style.highlightedTextColour);
}

bool ComboBoxPopupLookAndFeel::hasOpenMenu() const
{
    // Menu windows live on the desktop with their look set on themselves; a closed one keeps it until deleted.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == this)
            return true;

    return false;
}

void ComboBoxPopupLookAndFeel::dismissOpenMenus()
{
    if (hasOpenMenu())
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::Font ComboBoxPopupLookAndFeel::getPopupMenuFont()
{
    return style.font;
}
} // namespace ui_core
