#pragma once

#include "ui_core/controls/FiniteSliderValueGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui_core
{
//==============================================================================
/** A compact numeric field: a slider drawn as a rounded box with an upper-case label above the formatted value.

    Dragging vertically changes the value (3-pixel start threshold, `pixelsPerPercent` x 100 pixels for the whole
    range, ten times finer with Shift); a click opens an inline editor for typing a number. Drags and typed values
    reach the slider's listeners (and so a parameter attachment) inside one drag gesture each. Message thread only.
*/
class NumberBox : public juce::Slider
{
public:
    /** Fonts, colours, alphas and metrics of the box. An alpha field replaces the alpha of its colour. */
    struct Style
    {
        Style();

        juce::Font valueFont;
        juce::Font labelFont;
        /** `juce::Justification` flags of label and value. */
        int justification = juce::Justification::centred;
        juce::Colour labelColour{0xff808080};
        juce::Colour valueColour{0xffffffff};
        juce::Colour editorTextColour{0xffffffff};
        int labelGap = 2;
        juce::Colour backgroundColour{0x00000000};
        float backgroundAlpha = 0.0f;
        juce::Colour hoverBackgroundColour{0x00000000};
        float hoverBackgroundAlpha = 0.05f;
        juce::Colour dragBackgroundColour{0x00000000};
        float dragBackgroundAlpha = 0.1f;
        juce::Colour editBackgroundColour{0xff000000};
        float editBackgroundAlpha = 0.3f;
        juce::Colour borderColour{0x00000000};
        float borderAlpha = 0.0f;
        juce::Colour activeBorderColour{0xffd3d3d3};
        float activeBorderAlpha = 0.8f;
        juce::Colour editBorderColour{0xffffffff};
        float editBorderAlpha = 0.5f;
        float borderThickness = 1.0f;
        float cornerRadius = 4.0f;
        int insetX = 10;
        int insetY = 6;
        /** Drag distance for 1 % of the range. */
        float pixelsPerPercent = 4.0f;
        /** Appended to the formatted value. */
        juce::String suffix{" samples"};

        bool operator== (const Style& other) const noexcept;
        bool operator!= (const Style& other) const noexcept { return !operator== (other); }
    };

    /** The label and value rows of a labelled value widget. */
    struct Rows
    {
        juce::Rectangle<float> content;
        juce::Rectangle<float> label;
        juce::Rectangle<float> value;
    };

    /** Rows inside a W x H box: content inset by the insets, label on top, then the gap, the value the rest. */
    static Rows layoutRows (float width, float height, int insetX, int insetY, int labelGap) noexcept;

    /** The value text without a format hook: a whole number for whole-number intervals, else 1 decimal place (more
        for magnitudes below 1), followed by the suffix. */
    static juce::String formatValueText (double value, double interval, const juce::String& suffix);

    /** Decimal places of a fractional value: 1 for 0 or magnitudes of at least 1, else 1 - floor(log10) in 1..9. */
    static int decimalPlacesFor (double magnitude) noexcept;

    /** Most characters the inline editor accepts: 5, plus 1 with negatives, plus 2 for fractional intervals. */
    static int maxEntryLength (bool integerMode, bool allowNegatives) noexcept;

    /** The characters the inline editor accepts. */
    static const char* allowedEntryCharacters (bool allowNegatives) noexcept;

    /** A box with the label text, range 0..1024 in steps of 1, value 0, size 80 x 40 and the default style. */
    explicit NumberBox (const juce::String& labelText);
    ~NumberBox() override;

    /** Takes a new style and repaints; does nothing when every field is equal. An open editor keeps its look. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Opens the inline editor (nothing while it is open). */
    void startTextEditing();

    /** Closes the inline editor, writing the typed value when commit is true (nothing while it is closed). */
    void finishTextEditing (bool commit);

    /** True while the inline editor is open. */
    bool isEditing() const noexcept { return editing; }

    /** The open inline editor, or null. */
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    /** The text the value row shows for the current value. */
    juce::String getValueText() const;

    /** The value a drag of dy pixels (positive upwards) from the drag anchor leads to. */
    double getDragValue (int dy);

    /** Receives the new value truncated toward zero after every value change. */
    std::function<void (int)> onValueChange;
    /** Replaces the value text when set (no suffix is added). */
    std::function<juce::String (double)> formatValue;
    /** Called when a drag starts. */
    std::function<void()> onDragStart;
    /** Called when a drag ends. */
    std::function<void()> onDragEnd;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void valueChanged() override;
    void enablementChanged() override;

private:
    juce::Rectangle<int> editorBounds() const;

    Style style;
    juce::String label;
    bool hovered = false;
    bool dragging = false;
    bool editing = false;
    int dragStartY = 0;
    double dragStartValue = 0.0;
    bool fineMode = false;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<juce::Slider::ScopedDragNotification> dragGesture;
    FiniteSliderValueGuard finiteValueGuard{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
};

/** The themed box style: Space Mono 15 values, Inter Medium 11 labels with tracking 0.1, no suffix. */
NumberBox::Style makeNumberBoxStyle();
} // namespace ui_core
