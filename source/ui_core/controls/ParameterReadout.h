#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
//==============================================================================
/** Fonts, colours and metrics shared by the parameter readouts. An alpha field replaces its colour's alpha. */
struct ReadoutStyle
{
    ReadoutStyle();

    juce::Font valueFont;
    juce::Font labelFont;
    juce::Colour labelColour{0xff808080};
    juce::Colour valueColour{0xffffffff};
    /** Resting fill. */
    juce::Colour backgroundColour{0x00000000};
    float backgroundAlpha = 0.0f;
    /** Fill while hovered. */
    juce::Colour hoverBackgroundColour{0xff555555};
    float hoverBackgroundAlpha = 0.3f;
    /** Fill while the mouse button is down on the readout. */
    juce::Colour activeBackgroundColour{0xff808080};
    float activeBackgroundAlpha = 0.4f;
    /** Outline, drawn only while hovered. */
    juce::Colour borderColour{0xffd3d3d3};
    float borderAlpha = 0.5f;
    float borderThickness = 1.0f;
    /** Radius of the bottom corners. */
    float cornerRadius = 4.0f;
    int insetX = 10;
    int insetY = 6;

    bool operator== (const ReadoutStyle& other) const noexcept;
    bool operator!= (const ReadoutStyle& other) const noexcept { return !operator== (other); }
};

//==============================================================================
/** A small read-only box that shows host parameters as text and reports hover start and end for a pop-up panel.

    Parameter listeners may run on the audio thread: the subclasses' `parameterChanged` only stores the value in a
    relaxed atomic and triggers an asynchronous update (no allocation, no lock, no formatting); the repaint and the
    formatting happen on the message thread. Hover, timer and painting run on the message thread.
*/
class ParameterReadout : public juce::Component,
                         public juce::SettableTooltipClient,
                         public juce::AudioProcessorValueTreeState::Listener,
                         public juce::Timer,
                         public juce::AsyncUpdater
{
public:
    /** The label and value cells of one column, in integer pixels. */
    struct TextRows
    {
        juce::Rectangle<int> label;
        juce::Rectangle<int> value;
    };

    /** Label row on top of the inset area (half its height), then a gap of up to 2 pixels, the value the rest. */
    static TextRows layoutTextRows (int width, int height, int insetX, int insetY) noexcept;

    /** The box outline: square top corners, bottom corners rounded by up to the corner radius. */
    static juce::Path makeOutline (float width, float height, float cornerRadius);

    /** Stops the timer and drops a pending update. */
    ~ParameterReadout() override;

    /** Called when the hover state turns on. */
    std::function<void()> onHoverStart;
    /** Called when the hover state turns off. */
    std::function<void()> onHoverEnd;
    /** Asked on every hover update: keeps the hover state on while the pop-up panel is hovered. */
    std::function<bool()> isPopupHovered;
    /** Asked on every hover update: keeps the hover state on while the pop-up panel is in use. */
    std::function<bool()> isPopupActive;

    /** Takes a new style and repaints; does nothing when every field is equal. */
    void setStyle (const ReadoutStyle& newStyle);

    /** The current style. */
    const ReadoutStyle& getStyle() const noexcept { return style; }

    /** True while the readout or its pop-up panel is hovered. */
    bool isHoverActive() const noexcept { return hovered; }

    /** Clears the hover highlight without calling the hooks (used when the owner hides the panel itself). */
    void clearHoverHighlight();

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;

protected:
    /** A readout of a parameter tree with the default style. */
    explicit ParameterReadout (juce::AudioProcessorValueTreeState& parameterTree);

    /** Registers as listener of a parameter and returns its current raw value; returns the fallback and registers
        nothing when the tree does not know the ID. */
    float listenTo (const juce::String& parameterID, float fallback);

    /** Removes the listener registration of a parameter. */
    void stopListeningTo (const juce::String& parameterID);

    /** Draws one text centred in a cell, with an ellipsis when it does not fit. */
    static void drawCell (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                          juce::Rectangle<int> cell);

    /** Draws the labels and values inside the text rows; colours already carry the enablement alpha. */
    virtual void paintTexts (juce::Graphics& g, const TextRows& rows, juce::Colour labelColour,
                             juce::Colour valueColour) = 0;

    juce::AudioProcessorValueTreeState& state;
    ReadoutStyle style;
    bool hovered = false;
    bool mouseOver = false;
    bool pressed = false;

private:
    void updateHoverState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterReadout)
};
} // namespace ui_core
