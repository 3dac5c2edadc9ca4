#pragma once

#include "ui_core/controls/SliderTextEntry.h"
#include "ui_core/controls/FiniteSliderValueGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
//==============================================================================
/** The kit's rotary control: a shaded disc with a track ring, a value arc and a pointer bar.

    The disc and track are rendered once per size, style and physical pixel scale into two cached images (resting
    and hover look); each paint draws only the value arc, the pointer, the hover wash, the focus ring and the entry
    backdrop. A double click opens the inline number entry. Message thread only.
*/
class Rotary3DKnob : public juce::Slider
{
public:
    /** Colours and metrics of the knob. Angles are in radians, measured clockwise from 3 o'clock. */
    struct Style
    {
        /** Full-range track ring; alpha 0 uses 0xff626262. */
        juce::Colour trackColour{0x00000000};
        /** Value arc; alpha 0 uses the pointer colour. */
        juce::Colour arcColour{0x00000000};
        float trackWidth = 3.0f;
        float startAngle = 0.75f * juce::MathConstants<float>::pi;
        float endAngle = 2.25f * juce::MathConstants<float>::pi;
        float pointerWidth = 2.0f;
        bool showFocusRing = false;
        juce::Colour bodyColour{0x00000000};
        /** Pointer bar, focus ring and fallback of the arc. */
        juce::Colour pointerColour{0x00000000};

        bool operator== (const Style& other) const noexcept;
        bool operator!= (const Style& other) const noexcept { return !operator== (other); }
    };

    /** Float geometry of a knob of a given component size. */
    struct Geometry
    {
        float size = 0.0f;
        float centreX = 0.0f;
        float centreY = 0.0f;
        float discDiameter = 0.0f;
        float discRadius = 0.0f;
        float arcRadius = 0.0f;

        /** The disc's bounding rectangle. */
        juce::Rectangle<float> getDisc() const noexcept;
    };

    /** Shaded disc of 72 % of the shorter side, centred; the arc runs at half the shorter side minus half the track. */
    static Geometry makeGeometry (int width, int height, float trackWidth) noexcept;

    /** Rim line width of the body images: 0.8 up to a 60 px knob, else 1.0. */
    static float rimWidth (float size) noexcept;

    /** Pointer bar width: (1.5 up to a 60 px knob, else 2) x the style's width, at least 2, at most half the disc
        radius. */
    static float pointerBarWidth (float size, float discRadius, float pointerWidth) noexcept;

    /** The pointer bar before rotation: pointing up from 0.3 to 0.92 disc radii above the centre. */
    static juce::Rectangle<float> pointerBar (const Geometry& geometry, float barWidth) noexcept;

    /** Rotation of the pointer (clockwise from 12 o'clock) for a value proportion 0..1. */
    static float pointerRotation (const Style& style, float proportion) noexcept;

    /** A knob with the default style, no text box and keyboard focus. */
    Rotary3DKnob();
    ~Rotary3DKnob() override;

    /** Takes a new style; does nothing when every field is equal. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** The current value as a proportion 0..1 of the range (0 for an empty range). */
    float getValueProportion();

    /** Called on a double click instead of opening the entry, when set. */
    std::function<void()> onDoubleClick;

    /** Inline number entry bound to this knob; owners assign its style. */
    SliderTextEntry textEntry;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Puts the last finite value back when a non-finite one arrives. */
    void valueChanged() override;

private:
    void renderBody (juce::Graphics& g) const;
    void renderKnobImage (juce::Graphics& g, float rimAlpha) const;
    void updateImageCache (float scale);

    Style style;
    bool hovered = false;
    bool dragging = false;
    juce::Image normalImage;
    juce::Image hoverImage;
    float cachedScale = 0.0f;
    bool cacheValid = false;
    FiniteSliderValueGuard finiteValueGuard{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rotary3DKnob)
};

/** The themed knob style: track entry 11 at the track opacity, arc and pointer entry 45, body entry 3. */
Rotary3DKnob::Style makeRotary3DKnobStyle();
} // namespace ui_core
