#pragma once

#include "ui_core/text/ComboBoxPopupLookAndFeel.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/text/PopupStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui_core
{
/** A drop-down box that paints its background, outline, text and chevron from its `Style`, hides the
    framework's internal label and shows its menu with a popup look of its own. */
class ComboBox : public juce::ComboBox
{
public:
    /** The look of a combo box. Alpha floats replace the alpha of the fill colour they go with. */
    struct Style
    {
        juce::Font font = makeDefaultFont (14.0f);
        /** `juce::Justification` flags; also given to the internal label. */
        int justification = juce::Justification::centredLeft;
        bool uppercase = false;
        juce::Colour textColour{0xffffffff};
        juce::Colour textHoverColour{0xffffffff};
        /** Text while pressed or while the popup is open. */
        juce::Colour textDownColour{0xffd3d3d3};
        /** Text while focused; ignored while its alpha is 0. */
        juce::Colour textFocusedColour{0xffffffff};
        /** Text while disabled (drawn at 40 % of its alpha). */
        juce::Colour textDisabledColour{0xff808080};
        /** Text while the box shows its placeholder. */
        juce::Colour placeholderColour{0xff808080};
        juce::Colour backgroundColour{0x00000000};
        juce::Colour backgroundHoverColour{0x00000000};
        juce::Colour backgroundDownColour{0x00000000};
        juce::Colour backgroundDisabledColour{0x00000000};
        juce::Colour outlineColour{0x00000000};
        juce::Colour outlineHoverColour{0x00000000};
        juce::Colour outlineDownColour{0x00000000};
        /** Outline while focused, when `showFocusOutline` is set and its alpha is not 0. */
        juce::Colour outlineFocusedColour{0x00000000};
        juce::Colour outlineDisabledColour{0x00000000};
        juce::Colour chevronColour{0xffd3d3d3};
        juce::Colour chevronHoverColour{0xffffffff};
        juce::Colour chevronDownColour{0xff808080};
        juce::Colour chevronDisabledColour{0xff808080};
        float backgroundAlpha = 1.0f;
        float backgroundHoverAlpha = 1.0f;
        float backgroundDownAlpha = 1.0f;
        float backgroundDisabledAlpha = 0.6f;
        /** Outline line width; 0 or less draws no outline. */
        float outlineThickness = 1.0f;
        float cornerRadius = 6.0f;
        int insetX = 12;
        int insetY = 6;
        /** Width reserved for the chevron; below 1 draws none and gives the text the whole width. */
        int chevronWidth = 16;
        /** Size hints carried for the owner's layout; the box does not size itself. */
        int minWidth = 96;
        int height = 32;
        bool showFocusOutline = true;
        /** Look of the drop-down menu. */
        PopupStyle popup;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** Where a box of a given size draws its text and chevron. */
    struct Geometry
    {
        juce::Rectangle<float> textArea;
        /** False when the style reserves no chevron width. */
        bool hasChevron = false;
        juce::Point<float> chevronCentre;
        float chevronHalfWidth = 0.0f;
        float chevronHalfHeight = 0.0f;
    };

    /** The state a box is drawn in. */
    struct DrawState
    {
        /** The box or an ancestor is disabled. */
        bool disabled = false;
        /** The popup is open or a mouse button is down on the box. */
        bool down = false;
        /** The mouse is over the box or dragging on it. */
        bool hover = false;
        /** The box or a descendant has keyboard focus. */
        bool focused = false;
        /** The box shows its placeholder text. */
        bool placeholder = false;
    };

    /** The colours a state is drawn with (fill with its alpha, text with disabled dimming). */
    struct StateColours
    {
        juce::Colour fill;
        juce::Colour outline;
        juce::Colour text;
        juce::Colour chevron;
    };

    /** A box with the given component name, the default style and an empty placeholder; it takes keyboard focus
        on a click and reacts to the mouse wheel. */
    explicit ComboBox (const juce::String& name = {});
    ~ComboBox() override;

    /** Takes a new style; does nothing (not even to the popup look) when it equals the current one. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** The look the box's menu is drawn with. */
    ComboBoxPopupLookAndFeel& getPopupLookAndFeel() noexcept { return *popupLookAndFeel; }

    /** The text area and chevron of a style in a box of the given size. */
    static Geometry computeGeometry (const Style& style, int width, int height);

    /** The colours of a style in a state. */
    static StateColours getStateColours (const Style& style, DrawState state);

    /** Shows the menu drawn with the popup look; the box's own look-and-feel setting is left as it was. */
    void showPopup() override;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void lookAndFeelChanged() override;

private:
    void hideInternalLabel();

    Style style;
    std::unique_ptr<ComboBoxPopupLookAndFeel> popupLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBox)
};

/** The chevron width the themed style gives a box height: round (0.35 height), but 12 when that is below 13. */
int getComboBoxChevronWidth (int height) noexcept;

/** The themed combo box: input text token, variant 3 text colours, surface fills, and a popup derived from it. */
ComboBox::Style makeThemedComboBoxStyle();
} // namespace ui_core
