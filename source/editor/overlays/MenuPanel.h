#pragma once

#include "ui_core/text/ComboBox.h"
#include "ui_core/text/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The logo's drop-up menu: a 170 x 112 card with four text buttons stacked without gaps.

    A click on a button first calls `onClose`, then the button's own action. The owner closes the panel in
    `onClose` with `detachAndDeleteLater`, never by deleting it there: the button's click handler is still
    running when `onClose` returns.
*/
class MenuPanel : public juce::Component
{
public:
    /** The panel with its four buttons in the themed menu look, 170 x 112. */
    MenuPanel();
    ~MenuPanel() override;

    /** Card fill. */
    juce::Colour fillColour{0x00000000};
    /** Card outline. */
    juce::Colour outlineColour{0x00000000};
    /** Radius of fill and outline. */
    float cornerRadius = 0.0f;
    /** Outline width. */
    float outlineThickness = 1.0f;

    /** Called first by every button: the owner closes the menu here. */
    std::function<void()> onClose;
    /** "Set Artist Name...", after `onClose`. */
    std::function<void()> onSetArtistName;
    /** "Display Settings...", after `onClose`. */
    std::function<void()> onDisplaySettings;
    /** "Check for Updates...", after `onClose`. */
    std::function<void()> onCheckForUpdates;
    /** "Online Manual", after `onClose`. */
    std::function<void()> onOnlineManual;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    void buttonClicked (std::function<void()> MenuPanel::*action);

    std::array<std::unique_ptr<ui_core::TextButton>, 4> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuPanel)
};

/** The look of the menu's buttons, derived from a combo-box style and its popup part: popup font and colours,
    left-aligned text, no fill until hovered or pressed, no outline, square corners, the box's insets. */
ui_core::TextButton::Style makeMenuButtonStyle (const ui_core::ComboBox::Style& comboStyle);
