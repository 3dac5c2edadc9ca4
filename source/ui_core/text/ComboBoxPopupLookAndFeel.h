#pragma once

#include "ui_core/text/PopupStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** The look of the kit's popup menus: the framework's V4 look with menu colours and font from a `PopupStyle`.

    Destroying it closes any menu still drawn with it, so no open menu is left with a dangling look.
*/
class ComboBoxPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** A look with the default popup style; no colours are set until `setPopupStyle` is given a new style. */
    ComboBoxPopupLookAndFeel();
    ~ComboBoxPopupLookAndFeel() override;

    /** Takes a new popup style and sets the four menu colours; does nothing when it equals the current one. */
    void setPopupStyle (const PopupStyle& newStyle);

    /** The current popup style. */
    const PopupStyle& getPopupStyle() const noexcept { return style; }

    /** True while a menu window drawn with this look exists. */
    bool hasOpenMenu() const;

    /** Closes the open menus when one of them is drawn with this look (the framework closes them all). */
    void dismissOpenMenus();

    /** The popup style's font. */
    juce::Font getPopupMenuFont() override;

private:
    PopupStyle style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxPopupLookAndFeel)
};
} // namespace ui_core
