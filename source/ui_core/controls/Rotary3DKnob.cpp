/*
 * Draws the rotary knob and supplies the geometry helpers its painting uses. makeGeometry,
 * rimWidth, pointerBarWidth, pointerBar and pointerRotation turn component size, style and value
 * into shapes. renderBody and renderKnobImage draw the static track, disc and rim, which
 * updateImageCache renders into a resting image and a hover image at the physical pixel scale.
 * Each paint draws the matching image, then the value arc, pointer, hover wash, focus ring and
 * entry backdrop on top. setStyle and resized mark the cache stale so the next paint rebuilds it.
 */
#include "ui_core/controls/Rotary3DKnob.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/Theme.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Round-jointed, round-capped stroke shared by the track, the value arc and the rim.
juce::PathStrokeType trackStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

juce::Colour trackColourOf (const Rotary3DKnob::Style& style)
{
    // A fully transparent track colour counts as unset and falls back to the fixed colour.
    return style.trackColour.getAlpha() == 0 ? juce::Colour (0xff626262) : style.trackColour;
}

juce::Colour arcColourOf (const Rotary3DKnob::Style& style)
{
    // Same rule for the arc: alpha 0 takes the pointer colour.
    return style.arcColour.getAlpha() == 0 ? style.pointerColour : style.arcColour;
}

juce::Path ellipsePath (juce::Rectangle<float> area)
{
    // Wraps an ellipse as a path so it can serve as a clip region.
    juce::Path path;
    path.addEllipse (area);
    return path;
}
} // namespace

//==============================================================================
bool Rotary3DKnob::Style::operator== (const Style& other) const noexcept
{
    // Compares all nine Style fields; setStyle relies on this to skip an unchanged style and keep
    // the image cache.
    return trackColour == other.trackColour && arcColour == other.arcColour && trackWidth == other.trackWidth &&
           startAngle == other.startAngle && endAngle == other.endAngle && pointerWidth == other.pointerWidth &&
           showFocusRing == other.showFocusRing && bodyColour == other.bodyColour &&
           pointerColour == other.pointerColour;
}

Rotary3DKnob::Style makeRotary3DKnobStyle()
{
    Rotary3DKnob::Style style;
    const auto& colours = Theme::colours();
    // The track colour's alpha is replaced by the converted opacity entry; the numeric fields
    // below repeat the Style defaults, so only the colours differ from a default Style.
    style.trackColour = colours[11].withAlpha (styleAlphaByte (Theme::opacities()[13]));
    style.arcColour = colours[45];
    style.trackWidth = 3.0f;
    style.startAngle = 0.75f * juce::MathConstants<float>::pi;
    style.endAngle = 2.25f * juce::MathConstants<float>::pi;
    style.pointerWidth = 2.0f;
    style.showFocusRing = false;
    style.bodyColour = colours[3];
    style.pointerColour = colours[45];
    return style;
}

//==============================================================================
juce::Rectangle<float> Rotary3DKnob::Geometry::getDisc() const noexcept
{
    return {centreX - discRadius, centreY - discRadius, discDiameter, discDiameter};
}

Rotary3DKnob::Geometry Rotary3DKnob::makeGeometry (int width, int height, float trackWidth) noexcept
{
    Geometry geometry;
    // The shorter side sets the scale and the centre is the component's centre, so a non-square
    // component still gets a round knob. Example: 80 x 60 with a 3 px track gives size 60, centre
    // (40, 30), disc diameter 43.2, radius 21.6 and arc radius 30 - 1.5 = 28.5, so the stroked
    // track's outer edge meets the shorter side.
    geometry.size = static_cast<float> (juce::jmin (width, height));
    geometry.centreX = static_cast<float> (width) * 0.5f;
    geometry.centreY = static_cast<float> (height) * 0.5f;
    geometry.discDiameter = geometry.size * 0.72f;
    geometry.discRadius = geometry.discDiameter * 0.5f;
    geometry.arcRadius = geometry.size * 0.5f - trackWidth * 0.5f;
    return geometry;
}

float Rotary3DKnob::rimWidth (float size) noexcept
{
    return size <= 60.0f ? 0.8f : 1.0f;
}

float Rotary3DKnob::pointerBarWidth (float size, float discRadius, float pointerWidth) noexcept
{
    // The 2 px floor is returned before the half-radius cap applies, so on a very small disc the
    // floor wins. Example: size 60, radius 21.6, pointer width 2 gives 3, under the 10.8 cap;
    // pointer width 1 at size 40 gives 1.5, raised to 2.
    const auto width = (size <= 60.0f ? 1.5f : 2.0f) * pointerWidth;
    if (width < 2.0f)
        return 2.0f;
    return juce::jmin (discRadius * 0.5f, width);
}

juce::Rectangle<float> Rotary3DKnob::pointerBar (const Geometry& geometry, float barWidth) noexcept
{
    const auto r = geometry.discRadius;
    // The top edge sits 0.92 r above the centre and the 0.62 r height ends the bar 0.30 r above
    // it, leaving the middle of the disc bare.
    return {geometry.centreX - barWidth * 0.5f, geometry.centreY - 0.92f * r, barWidth, 0.62f * r};
}

float Rotary3DKnob::pointerRotation (const Style& knobStyle, float proportion) noexcept
{
    // Adding halfPi turns a style angle (zero at 3 o'clock) into the 12 o'clock zero of the
    // upright bar. With the default 0.75 pi to 2.25 pi and proportion 0.5: 0.75 pi + 1.5 pi x 0.5
    // + 0.5 pi = 2 pi, so the pointer stands straight up.
    return knobStyle.startAngle + (knobStyle.endAngle - knobStyle.startAngle) * proportion + halfPi;
}

//==============================================================================
Rotary3DKnob::Rotary3DKnob() : textEntry (*this)
{
    // Dragging either way changes the value; the built-in text box is off because typed values go
    // through textEntry.
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
}

Rotary3DKnob::~Rotary3DKnob() = default;

void Rotary3DKnob::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    // The cached images depend on the style, so the next paint must rebuild them.
    cacheValid = false;
    repaint();
}

float Rotary3DKnob::getValueProportion()
{
    const auto minimum = getMinimum();
    // An empty or inverted range returns 0 instead of dividing by a zero length; the clamp keeps
    // the arc and pointer on the track when the value lies outside the range.
    if (juce::jmax (getMaximum(), minimum) - minimum <= 0.0)
        return 0.0f;
    return static_cast<float> (juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue())));
}

//==============================================================================
void Rotary3DKnob::mouseEnter (const juce::MouseEvent& e)
{
    // The flag selects the hover image and the wash in paint, so each change repaints.
    hovered = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void Rotary3DKnob::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::Slider::mouseExit (e);
    repaint();
}

void Rotary3DKnob::mouseDown (const juce::MouseEvent& e)
{
    // While the inline entry is open a press neither starts a drag nor reaches the slider.
    if (textEntry.isActive())
        return;

    dragging = true;
    juce::Slider::mouseDown (e);
    repaint();
}

void Rotary3DKnob::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    juce::Slider::mouseUp (e);
    repaint();
}

void Rotary3DKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // A set onDoubleClick replaces the inline entry entirely.
    if (onDoubleClick != nullptr)
    {
        onDoubleClick();
        return;
    }
    textEntry.tryStart();
}

void Rotary3DKnob::resized()
{
    juce::Slider::resized();
    // A new size changes every pixel of the cached images and moves an open editor.
    cacheValid = false;
    textEntry.updateBounds();
}

void Rotary3DKnob::valueChanged()
{
    finiteValueGuard.restoreIfNotFinite();
}

//==============================================================================
void Rotary3DKnob::renderBody (juce::Graphics& g) const
{
    const auto geometry = makeGeometry (getWidth(), getHeight(), style.trackWidth);
    const auto cx = geometry.centreX;
    const auto cy = geometry.centreY;
    const auto r = geometry.discRadius;
    const auto disc = geometry.getDisc();

    juce::Path track;
    // The full track sweeps startAngle to endAngle; halfPi shifts the style angles to
    // Path::addCentredArc's 12 o'clock zero.
    track.addCentredArc (cx, cy, geometry.arcRadius, geometry.arcRadius, 0.0f, style.startAngle + halfPi,
                         style.endAngle + halfPi, true);
    g.setColour (trackColourOf (style));
    g.strokePath (track, trackStroke (style.trackWidth));

    g.setColour (style.bodyColour);
    g.fillEllipse (disc);

    {
        // Each overlay is clipped to the disc inside its own saved state, so the clip and gradient
        // do not carry into the next overlay or the rim.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (ellipsePath (disc));
        // Gradient from 0.6 r below the centre to transparent 0.3 r above it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x14000000), cx, cy + 0.6f * r,
                                                 juce::Colour (0x00000000), cx, cy - 0.3f * r, false));
        g.fillEllipse (disc);
    }
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (ellipsePath (disc));
        // The second overlay runs the other way: from 0.7 r above the centre to transparent 0.2 r
        // below it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0fffffff), cx, cy - 0.7f * r,
                                                 juce::Colour (0x00ffffff), cx, cy + 0.2f * r, false));
        g.fillEllipse (disc);
    }
}

void Rotary3DKnob::renderKnobImage (juce::Graphics& g, float rimAlpha) const
{
    renderBody (g);

    const auto geometry = makeGeometry (getWidth(), getHeight(), style.trackWidth);
    const auto cx = geometry.centreX;
    const auto cy = geometry.centreY;
    const auto r = geometry.discRadius;
    const auto d = geometry.discDiameter;
    const auto w = rimWidth (geometry.size);

    juce::Path rim;
    // Inset by half the rim width so the stroke stays within the disc's bounds.
    rim.addEllipse (cx - r + w * 0.5f, cy - r + w * 0.5f, d - w, d - w);
    // The rim fades from rimAlpha at the upper left of the disc to zero toward the lower right.
    g.setGradientFill (juce::ColourGradient (
        juce::Colours::white.withAlpha (styleAlphaByte (rimAlpha)), cx - 0.5f * r, cy - 0.6f * r,
        juce::Colours::white.withAlpha (static_cast<juce::uint8> (0)), cx + 0.6f * r, cy + 0.5f * r, false));
    g.strokePath (rim, trackStroke (w));
}

void Rotary3DKnob::updateImageCache (float scale)
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Nothing to render for an empty component or a non-positive scale; cacheValid keeps its
    // value.
    if (width < 1 || height < 1 || scale <= 0.0f)
        return;

    // Logical size times scale, rounded: a 61 px side at scale 1.5 gives 91.5, rounded to 92.
    const auto pixelWidth = static_cast<int> (std::lround (static_cast<float> (width) * scale));
    const auto pixelHeight = static_cast<int> (std::lround (static_cast<float> (height) * scale));
    // Rebuilds only when stale, resized in pixels, or the scale moved by 0.01 or more.
    if (cacheValid && normalImage.getWidth() == pixelWidth && normalImage.getHeight() == pixelHeight &&
        std::abs (cachedScale - scale) < 0.01f)
        return;

    normalImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);
    hoverImage = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true);
    cachedScale = scale;

    {
        juce::Graphics g (normalImage);
        // Scaling the context lets renderKnobImage work in logical coordinates while filling every
        // physical pixel.
        g.addTransform (juce::AffineTransform::scale (scale));
        renderKnobImage (g, 0.12f);
    }
    {
        juce::Graphics g (hoverImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        renderKnobImage (g, 0.2f);
    }
    cacheValid = true;
}

void Rotary3DKnob::paint (juce::Graphics& g)
{
    // Scales below 1 are raised to 1 so the cache never has fewer pixels than the component.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    updateImageCache (scale);

    // The hover image serves both hovering and dragging.
    const auto& body = (hovered || dragging) ? hoverImage : normalImage;
    if (cacheValid && body.isValid() && !g.getClipBounds().isEmpty())
    {
        // Near scale 1 the image is drawn untransformed; otherwise it is shrunk by 1 / scale back
        // to logical size.
        if (std::abs (scale - 1.0f) < 0.01f)
            g.drawImageTransformed (body, {});
        else
            g.drawImageTransformed (body, juce::AffineTransform::scale (1.0f / scale));
    }

    const auto geometry = makeGeometry (getWidth(), getHeight(), style.trackWidth);
    const auto cx = geometry.centreX;
    const auto cy = geometry.centreY;
    const auto disc = geometry.getDisc();
    const auto v = getValueProportion();

    juce::Path arc;
    // The value arc shares the track's start and radius and sweeps the proportion v of the span:
    // at v = 0.5 with the defaults it ends 0.75 pi past the start.
    arc.addCentredArc (cx, cy, geometry.arcRadius, geometry.arcRadius, 0.0f, style.startAngle + halfPi,
                       style.startAngle + halfPi + (style.endAngle - style.startAngle) * v, true);
    if (!g.getClipBounds().isEmpty() && !arc.isEmpty())
    {
        g.setColour (arcColourOf (style));
        g.strokePath (arc, trackStroke (style.trackWidth));
    }

    // A disabled knob shows no pointer.
    if (isEnabled())
    {
        const auto barWidth = pointerBarWidth (geometry.size, geometry.discRadius, style.pointerWidth);
        juce::Path bar;
        bar.addRoundedRectangle (pointerBar (geometry, barWidth), barWidth * 0.5f);
        // Built upright, then rotated about the centre to the value's angle.
        bar.applyTransform (juce::AffineTransform::rotation (pointerRotation (style, v), cx, cy));

        // Three fills clipped to the disc: a copy offset by (0.5, 0.8), the pointer itself, then a
        // copy offset by (-0.3, -0.5) over it.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (ellipsePath (disc));
        g.setColour (juce::Colour (0x2e000000));
        g.fillPath (bar, juce::AffineTransform::translation (0.5f, 0.8f));
        g.setColour (style.pointerColour);
        g.fillPath (bar);
        g.setColour (juce::Colour (0x26ffffff));
        g.fillPath (bar, juce::AffineTransform::translation (-0.3f, -0.5f));
    }

    if (hovered || dragging)
    {
        // Wash over the disc: alpha 0.06 while dragging, 0.04 while only hovered.
        g.setColour (juce::Colours::white.withAlpha (styleAlphaByte (dragging ? 0.06f : 0.04f)));
        g.fillEllipse (disc);
    }

    // Passing true also counts focus held by a child, such as the inline editor when it sits on
    // the knob.
    if (style.showFocusRing && hasKeyboardFocus (true))
    {
        juce::Path ring;
        // Ring 3 px outside the disc, cut into 4 px dashes with 4 px gaps.
        ring.addEllipse (disc.expanded (3.0f));
        juce::Path dashed;
        const float dashLengths[] = {4.0f, 4.0f};
        juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (dashed, ring, dashLengths, 2, juce::AffineTransform(), 1.0f);
        g.setColour (style.pointerColour.withAlpha (static_cast<juce::uint8> (0x99)));
        g.strokePath (dashed, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // Drawn last so the entry's backdrop covers the knob; it draws nothing when a host carries a
    // backdrop component.
    textEntry.paintBackdrop (g);
}
} // namespace ui_core
