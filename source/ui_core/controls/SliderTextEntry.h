#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui_core
{
//==============================================================================
/** Inline number entry for a slider: a small text editor placed over the slider (or over a host component) that
    writes the typed number back into the slider.

    Return and focus loss commit, Escape cancels; the framework delivers all three asynchronously on the message
    thread. A closed editor is hidden and detached at once and deleted by a posted call, so closing never deletes
    the editor inside its own callback. Message thread only.
*/
class SliderTextEntry
{
public:
    /** Font and colours of the entry field. */
    struct Style
    {
        Style();

        juce::Font font;
        juce::Colour textColour{0xffffffff};
        juce::Colour caretColour{0xffffffff};
        juce::Colour backdropColour{0xb2000000};
        float cornerRadius = 4.0f;

        bool operator== (const Style& other) const noexcept;
        bool operator!= (const Style& other) const noexcept { return !operator== (other); }
    };

    /** The field behind the typed text while the editor lives in a host component. */
    class Backdrop : public juce::Component
    {
    public:
        /** A backdrop drawn with a copy of the entry's style. */
        explicit Backdrop (const Style& entryStyle);

        void paint (juce::Graphics& g) override;

        /** The style it was created with. */
        Style style;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backdrop)
    };

    /** An idle entry bound to the slider whose value it edits. */
    explicit SliderTextEntry (juce::Slider& ownerSlider);
    /** Empties the one-shot callbacks and deletes backdrop and editor. */
    ~SliderTextEntry();

    /** Opens the editor; false when an edit is already open. */
    bool tryStart();

    /** Closes the open edit, writing the typed value when commit is true; does nothing when no edit is open. */
    void finish (bool commit);

    /** Re-places editor and backdrop after the owner changed size. */
    void updateBounds();

    /** Draws the field behind the typed text inside the owner while an edit without a host is open. */
    void paintBackdrop (juce::Graphics& g) const;

    /** True while an edit is open. */
    bool isActive() const noexcept { return active; }

    /** The open editor, or null. */
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    /** Font and colours used by the next edit. */
    Style style;
    /** Component the editor is placed in instead of the owner (null: the owner itself). */
    juce::Component* host = nullptr;
    /** One-shot: the value the next edit starts from (empty: the slider's value). */
    std::function<double()> valueForEdit;
    /** One-shot: receives the committed value instead of the slider (no clamping). */
    std::function<void (double)> onCommit;

    //==============================================================================
    /** True when a slider interval asks for whole numbers. */
    static bool isIntegerMode (double interval) noexcept;

    /** Most characters the editor accepts: 6 for whole numbers, 8 otherwise. */
    static int maxTextLength (bool integerMode) noexcept;

    /** The characters the editor accepts. */
    static const char* allowedCharacters() noexcept;

    /** The text an edit opens with: the nearest whole number, or the value with exactly 2 decimals. */
    static juce::String formatForEdit (double value, bool integerMode);

    /** A value snapped to a multiple of the interval counted from zero (halves away from zero); unchanged when
        the interval is not positive. */
    static double snapToInterval (double value, double interval) noexcept;

    /** Typed text read as its leading decimal number (0 when there is none), snapped to the interval. */
    static double parseEntry (const juce::String& text, double interval);

    /** A value limited to a slider range: below the minimum gives the minimum, else at most the maximum. */
    static double clampToRange (double value, double minimum, double maximum) noexcept;

    /** The editor rectangle in owner coordinates: at least 50 x 24, centred on the owner. */
    static juce::Rectangle<int> editorArea (int ownerWidth, int ownerHeight) noexcept;

    /** Hides and detaches a closed editor at once and deletes it from a posted call that owns it, so an editor may
        be closed from inside its own callbacks. */
    static void releaseEditorLater (std::unique_ptr<juce::TextEditor> closedEditor);

private:
    bool hasHost() const noexcept;
    juce::Rectangle<int> hostArea (juce::Rectangle<int> ownerArea) const;
    void placeBackdrop (juce::Rectangle<int> area);

    juce::Slider& owner;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<Backdrop> backdrop;
    bool active = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderTextEntry)
    JUCE_DECLARE_NON_COPYABLE (SliderTextEntry)
};

/** The themed entry style: Space Mono 13, text colour entry 7, caret entry 49, backdrop entry 4 at alpha 217,
    corner radius 6. */
SliderTextEntry::Style makeSliderTextEntryStyle();
} // namespace ui_core
