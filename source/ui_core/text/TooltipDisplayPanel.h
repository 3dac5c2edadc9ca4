#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
/** A one-line status display: shows the tooltip of the control under the mouse (or the text of a text source),
    polled by a timer, and scrolls a text that is too wide sideways with pauses at both ends. */
class TooltipDisplayPanel : public juce::Component, public juce::Timer
{
public:
    /** The look of the panel. */
    struct Style
    {
        juce::Colour backgroundColour{0xff1a1a1a};
        juce::Colour textColour{0xff888888};
        juce::Font font = makeDefaultFont (14.0f);
        /** Distance of the text from the left and right edges. */
        int insetX = 16;
        /** Above 0: rounded fill and outline; else a plain fill and no outline. */
        float cornerRadius = 0.0f;
        juce::Colour outlineColour{0x00000000};
        /** Drawn only when above 0 and the corner radius is above 0. */
        float outlineThickness = 0.0f;
        /** Multiplies the alpha of the background colour. */
        float backgroundAlpha = 1.0f;
    };

    /** Polling interval while the text fits or there is none. */
    static constexpr int idleIntervalMs = 100;
    /** Tick interval while a text scrolls. */
    static constexpr int scrollIntervalMs = 33;
    /** Ticks the marquee waits at either end of the text. */
    static constexpr int holdTicksAtEnds = 60;

    /** An empty panel with the default style; it ignores mouse clicks and starts polling. */
    TooltipDisplayPanel();
    ~TooltipDisplayPanel() override;

    /** Takes a new style and repaints. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Width of the current text in the style's font on one line, trailing white space not counted. */
    float getTextWidth() const;

    /** The tooltip of the first tooltip client at or above the component under the mouse inside
        `rootComponent`; empty without a root, a component or a client. */
    juce::String getTooltipUnderMouse() const;

    /** The text shown now. */
    const juce::String& getCurrentText() const noexcept { return currentText; }
    /** Pixels the text is moved to the left. */
    float getScrollOffset() const noexcept { return scrollOffset; }
    /** Ticks left to wait at the current end of the text. */
    int getHoldTicks() const noexcept { return holdTicks; }
    /** True while the text is too wide and scrolls. */
    bool isScrolling() const noexcept { return scrolling; }

    /** When set and not empty, its text is shown in place of the tooltip under the mouse. */
    std::function<juce::String()> textSource;
    /** The component inside which the tooltip under the mouse is looked up (not owned). */
    juce::Component* rootComponent = nullptr;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void timerCallback() override;

private:
    Style style;
    juce::String currentText;
    float scrollOffset = 0.0f;
    int holdTicks = 0;
    bool scrolling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipDisplayPanel)
};
} // namespace ui_core
