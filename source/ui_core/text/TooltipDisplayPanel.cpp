/*
 * Runs a polling marquee. Each timer tick reads the text source, or else the tooltip under the
 * mouse, and resets the marquee state whenever that text changes. When the text is wider than the
 * inset area, the timer switches to the faster scroll interval and moves the text one pixel per
 * tick, holding at both ends. paint reads the same state: text that fits is drawn centred, and
 * wide text is shifted left by the offset inside a clip.
 */
#include "ui_core/text/TooltipDisplayPanel.h"

#include <cmath>

namespace ui_core
{
TooltipDisplayPanel::TooltipDisplayPanel()
{
    setInterceptsMouseClicks (false, false);
    startTimer (idleIntervalMs);
}

TooltipDisplayPanel::~TooltipDisplayPanel()
{
    stopTimer();
    currentText.clear();
    textSource = nullptr;
}

void TooltipDisplayPanel::setStyle (const Style& newStyle)
{
    style = newStyle;
    repaint();
}

float TooltipDisplayPanel::getTextWidth() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (style.font, currentText, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, false).getWidth();
}

juce::String TooltipDisplayPanel::getTooltipUnderMouse() const
{
    if (rootComponent == nullptr)
        return {};

    const auto screenPosition = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // Converts the screen position to root-local coordinates; nullptr names the screen as the
    // source space.
    const auto localPosition = rootComponent->getLocalPoint (nullptr, screenPosition);

    // Walks up from the deepest component under the mouse. The first tooltip client found ends the
    // search, even if its tooltip is empty.
    for (auto* c = rootComponent->getComponentAt (localPosition); c != nullptr; c = c->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            return client->getTooltip();

    return {};
}

void TooltipDisplayPanel::timerCallback()
{
    auto text = textSource ? textSource() : juce::String();

    if (text.isEmpty())
        text = getTooltipUnderMouse();

    // A new text restarts at offset 0 with idle polling; any scrolling starts on a later tick.
    if (text != currentText)
    {
        currentText = text;
        scrollOffset = 0.0f;
        holdTicks = 0;
        scrolling = false;
        startTimer (idleIntervalMs);
        repaint();
        return;
    }

    if (currentText.isEmpty())
        return;

    // Overflow is how far the text exceeds the inset area: a 300-wide text in a 200-wide panel
    // with insetX 16 overflows by 300 - 168 = 132.
    const auto overflow = getTextWidth() - static_cast<float> (getWidth() - 2 * style.insetX);

    if (overflow <= 0.0f)
    {
        // The text fits again, for example after a resize, so scrolling stops and idle polling
        // resumes.
        if (scrolling)
        {
            scrolling = false;
            scrollOffset = 0.0f;
            startTimer (idleIntervalMs);
        }

        return;
    }

    // Scrolling begins with a hold at the left end, ticking at the scroll rate.
    if (!scrolling)
    {
        scrolling = true;
        scrollOffset = 0.0f;
        holdTicks = holdTicksAtEnds;
        startTimer (scrollIntervalMs);
    }

    // Moves one pixel per tick and clamps at the overflow, where the right-end hold starts; an
    // overflow of 132 takes 132 ticks after the 60-tick left hold.
    if (holdTicks < 1)
    {
        scrollOffset += 1.0f;

        if (scrollOffset >= overflow)
        {
            scrollOffset = overflow;
            holdTicks = holdTicksAtEnds;
        }

        repaint();
    }
    else
    {
        // At the left end the hold only counts down. On the last tick of the right-end hold, the
        // text jumps back to offset 0 and a new left hold begins.
        const auto before = holdTicks--;

        if (before == 1 && scrollOffset >= overflow)
        {
            scrollOffset = 0.0f;
            holdTicks = holdTicksAtEnds;
            repaint();
        }
    }
}

void TooltipDisplayPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The colour's own alpha is scaled by backgroundAlpha and clamped to 0..255, so alpha 255 at
    // 0.4 gives 102.
    const auto alpha = juce::jlimit (
        0, 255, juce::roundToInt (static_cast<float> (style.backgroundColour.getAlpha()) * style.backgroundAlpha));
    const auto background = style.backgroundColour.withAlpha (static_cast<juce::uint8> (alpha));

    if (style.cornerRadius > 0.0f)
    {
        g.setColour (background);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);

        const auto t = style.outlineThickness;

        if (t > 0.0f)
        {
            g.setColour (style.outlineColour);
            // The outline is inset by half its thickness so the whole stroke stays inside the
            // bounds.
            g.drawRoundedRectangle ({t * 0.5f, t * 0.5f, juce::jmax (0.0f, static_cast<float> (w) - t),
                                     juce::jmax (0.0f, static_cast<float> (h) - t)},
                                    style.cornerRadius, t);
        }
    }
    else if (alpha != 0)
    {
        g.fillAll (background);
    }

    if (currentText.isEmpty())
        return;

    g.setColour (style.textColour);
    g.setFont (style.font);
    const auto available = juce::jmax (0, w - 2 * style.insetX);
    const auto textWidth = getTextWidth();

    if (textWidth <= static_cast<float> (available))
    {
        g.drawText (currentText, juce::Rectangle<int> (style.insetX, 0, available, juce::jmax (0, h)),
                    juce::Justification::centredTop, false);
        return;
    }

    // Wide text is clipped to the inset area and drawn at full width, shifted left by the scroll
    // offset; the saved state undoes the clip afterwards.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (style.insetX, 0, available, h);
    g.drawText (currentText,
                juce::Rectangle<int> (juce::roundToInt (static_cast<float> (style.insetX) - scrollOffset), 0,
                                      juce::roundToInt (textWidth), h),
                juce::Justification::centredLeft, false);
}
} // namespace ui_core
