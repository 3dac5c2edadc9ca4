/*
 * Implements a styled readout cell tied to an AudioProcessorValueTreeState. listenTo registers the
 * cell as a parameter listener and returns the current value, and handleAsyncUpdate turns queued
 * updates into a repaint. Hover combines the mouse being over the cell with optional popup hooks.
 * A 100 ms timer started on mouse enter polls these and stops once nothing is hovered. paint
 * chooses a pressed, hover or idle fill on a shape with rounded bottom corners, strokes the border
 * while hovered, and passes the two text rows to paintTexts.
 */
#include "ui_core/controls/ParameterReadout.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/theme/FontHelpers.h"

namespace ui_core
{
//==============================================================================
ReadoutStyle::ReadoutStyle() : valueFont (makeDefaultFont (14.0f)), labelFont (makeDefaultFont (14.0f)) {}

// Every field takes part, so a new ReadoutStyle field must be added here or setStyle will ignore
// changes made only to it.
bool ReadoutStyle::operator== (const ReadoutStyle& other) const noexcept
{
    return valueFont == other.valueFont && labelFont == other.labelFont && labelColour == other.labelColour &&
           valueColour == other.valueColour && backgroundColour == other.backgroundColour &&
           backgroundAlpha == other.backgroundAlpha && hoverBackgroundColour == other.hoverBackgroundColour &&
           hoverBackgroundAlpha == other.hoverBackgroundAlpha &&
           activeBackgroundColour == other.activeBackgroundColour &&
           activeBackgroundAlpha == other.activeBackgroundAlpha && borderColour == other.borderColour &&
           borderAlpha == other.borderAlpha && borderThickness == other.borderThickness &&
           cornerRadius == other.cornerRadius && insetX == other.insetX && insetY == other.insetY;
}

//==============================================================================
ParameterReadout::TextRows ParameterReadout::layoutTextRows (int width, int height, int insetX, int insetY) noexcept
{
    // Integer split: for example, 80 x 40 with insets 10 and 6 gives content 60 x 28, label height
    // 14, gap 2, and a value row at y 22 with height 12. With a content height of 1, the label is
    // 0 high, the gap 1 and the value 0.
    const auto contentWidth = juce::jmax (0, width - 2 * insetX);
    const auto contentHeight = juce::jmax (0, height - 2 * insetY);
    const auto labelHeight = contentHeight / 2;
    const auto gap = juce::jmin (2, contentHeight - labelHeight);
    return {{insetX, insetY, contentWidth, labelHeight},
            {insetX, insetY + labelHeight + gap, contentWidth, contentHeight - labelHeight - gap}};
}

juce::Path ParameterReadout::makeOutline (float width, float height, float cornerRadius)
{
    // The radii are capped at half the width and height so the two bottom corners never overlap.
    // The top edge stays square, and each bottom corner is one cubic with control points at 0.45
    // of the radius from the corner.
    const auto rx = juce::jmin (width * 0.5f, cornerRadius);
    const auto ry = juce::jmin (height * 0.5f, cornerRadius);
    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.lineTo (width, 0.0f);
    path.lineTo (width, height - ry);
    path.cubicTo (width, height - 0.45f * ry, width - 0.45f * rx, height, width - rx, height);
    path.lineTo (rx, height);
    path.cubicTo (0.45f * rx, height, 0.0f, height - 0.45f * ry, 0.0f, height - ry);
    path.closeSubPath();
    return path;
}

//==============================================================================
ParameterReadout::ParameterReadout (juce::AudioProcessorValueTreeState& parameterTree) : state (parameterTree) {}

ParameterReadout::~ParameterReadout()
{
    stopTimer();
    cancelPendingUpdate();
}

float ParameterReadout::listenTo (const juce::String& parameterID, float fallback)
{
    // An unknown ID returns the fallback and registers nothing. The value is read after
    // registering, so a change made after the read still reaches the listener.
    const auto* raw = state.getRawParameterValue (parameterID);
    if (raw == nullptr)
        return fallback;

    state.addParameterListener (parameterID, this);
    return raw->load();
}

void ParameterReadout::stopListeningTo (const juce::String& parameterID)
{
    // Unknown IDs are skipped, matching listenTo, which never registered them.
    if (state.getParameter (parameterID) != nullptr)
        state.removeParameterListener (parameterID, this);
}

void ParameterReadout::setStyle (const ReadoutStyle& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    repaint();
}

// Clears the highlight without calling onHoverEnd, unlike updateHoverState. A running timer sets
// it again on its next tick if the mouse or a popup still counts as hovering.
void ParameterReadout::clearHoverHighlight()
{
    if (!hovered)
        return;

    hovered = false;
    repaint();
}

void ParameterReadout::handleAsyncUpdate()
{
    repaint();
}

//==============================================================================
void ParameterReadout::updateHoverState()
{
    const auto mouse = getMouseXYRelative();
    // Half-open bounds test in local coordinates: x runs from 0 to width - 1.
    const auto inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < getWidth() && mouse.y < getHeight();
    const auto popupHovered = isPopupHovered != nullptr && isPopupHovered();
    const auto popupActive = isPopupActive != nullptr && isPopupActive();

    // A hovered or active popup keeps the cell hovered after the mouse has left it. onHoverStart
    // and onHoverEnd fire only on transitions.
    if (inside || popupHovered || popupActive)
    {
        if (!hovered)
        {
            hovered = true;
            if (onHoverStart != nullptr)
                onHoverStart();
            repaint();
        }
    }
    else if (hovered)
    {
        hovered = false;
        if (onHoverEnd != nullptr)
            onHoverEnd();
        repaint();
    }
}

void ParameterReadout::timerCallback()
{
    updateHoverState();
    // Polling stops once hover has ended, so the timer runs only between a mouse enter and the end
    // of hover.
    if (!hovered)
        stopTimer();
}

void ParameterReadout::mouseEnter (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;

    mouseOver = true;
    repaint();
    // mouseExit clears only mouseOver, and hover may continue through the popup hooks, so this
    // polling is what eventually ends it.
    startTimer (100);
    updateHoverState();
}

void ParameterReadout::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void ParameterReadout::mouseDown (const juce::MouseEvent&)
{
    // The press is recorded even when disabled, but paint uses it only while enabled.
    pressed = true;
    repaint();
}

void ParameterReadout::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void ParameterReadout::enablementChanged()
{
    repaint();
}

//==============================================================================
void ParameterReadout::drawCell (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                 juce::Colour colour, juce::Rectangle<int> cell)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, cell, juce::Justification::centred, true);
}

void ParameterReadout::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto factor = textAlphaFactor (enabled);

    auto fill = style.backgroundColour;
    auto fillAlpha = style.backgroundAlpha;
    // Pressed wins over hover, and hover comes from either the pointer or the polled hover state.
    // The fill is always drawn, even at alpha 0.
    if (enabled && pressed)
    {
        fill = style.activeBackgroundColour;
        fillAlpha = style.activeBackgroundAlpha;
    }
    else if (enabled && (mouseOver || hovered))
    {
        fill = style.hoverBackgroundColour;
        fillAlpha = style.hoverBackgroundAlpha;
    }

    const auto width = getWidth();
    const auto height = getHeight();
    const auto outline = makeOutline (static_cast<float> (width), static_cast<float> (height), style.cornerRadius);
    g.setColour (withStyleAlpha (fill, fillAlpha));
    g.fillPath (outline);

    if (enabled && (hovered || mouseOver))
    {
        g.setColour (withStyleAlpha (style.borderColour, style.borderAlpha));
        g.strokePath (outline, juce::PathStrokeType (style.borderThickness, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));
    }

    const auto rows = layoutTextRows (width, height, style.insetX, style.insetY);
    paintTexts (g, rows, withAlphaScaledBy (style.labelColour, factor), withAlphaScaledBy (style.valueColour, factor));
}
} // namespace ui_core
