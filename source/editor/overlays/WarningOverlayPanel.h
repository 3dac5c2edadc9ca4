#pragma once

#include "ui_core/theme/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
/** A passive message card: a title, a wrapped message, a signal-routing diagram and a wrapped footer. It never
    takes input; clicks go to whatever lies beneath it. Message thread only. */
class WarningOverlayPanel : public juce::Component
{
public:
    /** Colours, fonts and metrics of the card. */
    struct Style
    {
        juce::Colour backgroundColour{0xff242424};
        juce::Colour borderColour{0xff333333};
        float cornerRadius = 12.0f;
        float borderWidth = 1.0f;
        /** Inset of the content inside the card. */
        int contentInset = 24;
        /** Gap under the title. */
        int titleGap = 8;
        juce::Colour titleColour{0xffb3b3b3};
        juce::Font titleFont = makeDefaultFont (16.0f);
        /** Message and footer text. */
        juce::Colour messageColour{0xff6b6b6b};
        juce::Font messageFont = makeDefaultFont (12.0f);
        /** Diagram boxes and their texts. */
        juce::Colour diagramBoxColour{0xff6b6b6b};
        /** Diagram arrows, the sidechain route and its label. */
        juce::Colour diagramArrowColour{0xff6b6b6b};
        juce::Font diagramFont = makeDefaultFont (10.0f);
        /** Height of the diagram row; 0 or less leaves the diagram out. */
        int diagramHeight = 100;
        /** Gap under the message and under the diagram. */
        int sectionGap = 16;

        /** Field-by-field equality: fonts by `juce::Font` equality, floats and colours exactly. */
        bool operator== (const Style&) const = default;
    };

    /** The width the card is laid out for by `getPreferredHeight`. */
    static constexpr int preferredWidth = 400;

    /** An empty card with the default style; it and its children ignore mouse clicks. */
    WarningOverlayPanel();
    ~WarningOverlayPanel() override;

    /** Takes a new style and repaints. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Sets the one-line title and repaints. */
    void setTitle (const juce::String& newTitle);

    /** Sets the wrapped text under the title and repaints. */
    void setMessage (const juce::String& newMessage);

    /** Sets the wrapped text under the diagram and repaints. */
    void setFooter (const juce::String& newFooter);

    /** The title text. */
    const juce::String& getTitle() const noexcept { return title; }

    /** The message text. */
    const juce::String& getMessage() const noexcept { return message; }

    /** The footer text. */
    const juce::String& getFooter() const noexcept { return footer; }

    /** The height the card needs at `preferredWidth` to show every section in full. */
    int getPreferredHeight() const;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    int getTitleHeight() const;
    juce::TextLayout layoutWrappedText (const juce::String& text, float wrapWidth) const;
    void paintDiagram (juce::Graphics& g, juce::Rectangle<int> row) const;

    Style style;
    juce::String title;
    juce::String message;
    juce::String footer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarningOverlayPanel)
};

/** Title of the card the editor shows while no sidechain signal arrives. */
inline constexpr const char* sidechainWarningTitle = "Sidechain Disconnected";

/** Message of the sidechain card. */
inline constexpr const char* sidechainWarningMessage =
    "Tessaline Zevev (TLX) extracts nonlinear transfer functions by probing before/after the device under test "
    "(DUT). Sidechain must be connected to use the zevev.";

/** Footer of the sidechain card. */
inline constexpr const char* sidechainWarningFooter =
    "- Place TLX immediately after the DUT to read the output.\n- Route TLX sidechain to read the DUT input.\n- Pass "
    "audio (e.g. a 0dB sine wave) through the device to begin probing.";
} // namespace ui_core
