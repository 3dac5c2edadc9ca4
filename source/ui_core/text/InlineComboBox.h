#pragma once

#include "ui_core/text/ComboBoxPopupLookAndFeel.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/text/PopupStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui_core
{
/** A compact choice control: an upper-case label line above the text of the selected item; a click opens a
    popup menu of its items. It keeps the selected id itself and reports picks through `onChange`. */
class InlineComboBox : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** One menu entry. */
    struct Item
    {
        /** Menu text. */
        juce::String text;
        /** Text shown in the box while this item is selected; empty means `text`. */
        juce::String shortText;
        /** The id passed to `onChange`. */
        int id = 0;
        /** The entry is a separator; the other fields are ignored. */
        bool separator = false;
        /** When set, the entry is an action with its own tick state: never shown as the value, and picking it
            leaves the selection alone. */
        std::function<bool()> isTicked;
    };

    /** The look of the box. Alpha floats replace the alpha of the colour they go with. */
    struct Style
    {
        juce::Font valueFont = makeDefaultFont (14.0f);
        juce::Font labelFont = makeDefaultFont (14.0f);
        /** `juce::Justification` flags of both lines. */
        int justification = juce::Justification::centred;
        juce::Colour labelColour{0xff808080};
        juce::Colour valueColour{0xffffffff};
        /** Gap between the label line and the value line. */
        int labelGap = 2;
        juce::Colour hoverBackgroundColour{0x00000000};
        float hoverBackgroundAlpha = 0.05f;
        juce::Colour hoverBorderColour{0xffd3d3d3};
        float hoverBorderAlpha = 0.8f;
        float borderThickness = 1.0f;
        float cornerRadius = 4.0f;
        int insetX = 6;
        int insetY = 6;
        /** Look of the menu. */
        PopupStyle popup;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** The label line and value line of a box of a given size. */
    struct Layout
    {
        juce::Rectangle<float> labelRow;
        juce::Rectangle<float> valueRow;
    };

    /** A box showing the given label, with the default style, no items, nothing selected and size 100 x 40. */
    explicit InlineComboBox (const juce::String& labelText);
    ~InlineComboBox() override;

    /** Called with the id of a picked entry (also when it was selected already). */
    std::function<void (int)> onChange;

    /** Takes a new style; does nothing when it equals the current one, else updates the menu look and repaints. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Appends a plain entry and repaints. */
    void addItem (const juce::String& text, int id, const juce::String& shortText = {});

    /** Appends a menu separator. */
    void addSeparator();

    /** Appends an action entry whose tick comes from `isTicked`; picking it only calls `onChange`. */
    void addActionItem (const juce::String& text, int id, std::function<bool()> isTicked);

    /** The entries in menu order. */
    const std::vector<Item>& getItems() const noexcept { return items; }

    /** The label text given to the constructor. */
    const juce::String& getLabel() const noexcept { return label; }

    /** The text of the value line: the selected plain entry's short text, else its text; empty without one. */
    juce::String getValueText() const;

    /** The look the menu is drawn with. */
    ComboBoxPopupLookAndFeel& getPopupLookAndFeel() noexcept { return popupLookAndFeel; }

    /** The label and value lines of a style in a box of the given size. */
    static Layout computeLayout (const Style& style, float width, float height);

    /** The id shown as the value; owners may set it directly (and repaint) to show a selection silently. */
    int selectedId = -1;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void enablementChanged() override;

protected:
    /** The menu of the current items, each entry carrying its own action. */
    juce::PopupMenu createPopupMenu();

    /** Builds the menu and opens it against the box, at least as wide as the box. */
    void showPopupMenu();

private:
    void pickItem (int id);
    void notifyChange (int id);

    Style style;
    ComboBoxPopupLookAndFeel popupLookAndFeel;
    juce::String label;
    std::vector<Item> items;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineComboBox)
};

/** The themed inline combo box: Inter SemiBold 13 values, Inter Medium 11 labels, popup palette hover look. */
InlineComboBox::Style makeInlineComboBoxStyle();
} // namespace ui_core
