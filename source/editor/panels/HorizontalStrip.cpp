/*
 * Paints the control bar's background into an offscreen image and blits that image on each paint.
 * setStyle and resized only mark the image stale, and paint rebuilds it lazily at the current
 * pixel scale.
 */
#include "editor/panels/HorizontalStrip.h"

#include "editor/panels/CardPainting.h"

namespace ui_panels
{
HorizontalStrip::HorizontalStrip()
{
    setSize (600, 40);
}

HorizontalStrip::~HorizontalStrip() = default;

void HorizontalStrip::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    cacheValid = false;
    repaint();
}

void HorizontalStrip::paint (juce::Graphics& g)
{
    // The soft shadow is a blur: draw the strip once per size, style and pixel scale, then only blit it.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);

    // A scale change of 0.01 or more, for example moving to a 2x display, rebuilds the image at
    // the new scale.
    if (!cacheValid || std::abs (cacheScale - scale) >= 0.01f)
        rebuildCache (scale);

    if (cache.isValid())
        g.drawImageTransformed (cache, juce::AffineTransform::scale (1.0f / cacheScale));
}

void HorizontalStrip::resized()
{
    cacheValid = false;
}

void HorizontalStrip::rebuildCache (float scale)
{
    cacheValid = true;
    cacheScale = scale;

    const auto w = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const auto h = juce::roundToInt (static_cast<float> (getHeight()) * scale);

    if (w < 1 || h < 1)
    {
        // A size that rounds below one pixel leaves no image, so paint draws nothing until the
        // next change.
        cache = {};
        return;
    }

    cache = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (cache);
    // Drawing in logical coordinates under this scale fills every physical pixel. paint undoes the
    // scale with 1 / cacheScale.
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto bounds = getLocalBounds().toFloat();
    juce::Path shape;
    if (style.cornerRadius > 0.0f)
        shape.addRoundedRectangle (bounds, style.cornerRadius);
    else
        shape.addRectangle (bounds);

    paintCard (g, shape, style, true);
}
} // namespace ui_panels
