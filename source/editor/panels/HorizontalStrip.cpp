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
    repaint();
}

void HorizontalStrip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path shape;
    if (style.cornerRadius > 0.0f)
        shape.addRoundedRectangle (bounds, style.cornerRadius);
    else
        shape.addRectangle (bounds);

    paintCard (g, shape, style, true);
}

void HorizontalStrip::resized() {}
} // namespace ui_panels
