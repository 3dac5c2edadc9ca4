/*
 * Draws a logo button from up to numLayers separately tinted vector layers. The owner fills
 * `layers` and then calls rebuildLayers, which makes a normal and a hover copy of each present
 * layer with IconButton::createTintedCopy and gives every copy one shared artwork-to-button
 * transform. resized and setStyle reapply that transform. paintButton draws an optional rounded
 * backdrop, then the hover or normal copies in array order, so layer 0 ends up underneath.
 */
#include "ui_core/controls/MultiLayerLogoButton.h"

#include "ui_core/theme/StyleAlpha.h"
#include "ui_core/controls/IconButton.h"

namespace ui_core
{
bool MultiLayerLogoButton::Style::operator== (const Style& other) const noexcept
{
    return normalColours == other.normalColours && hoverColours == other.hoverColours && logoSize == other.logoSize &&
           inset == other.inset && cornerRadius == other.cornerRadius &&
           hoverBackdropColour == other.hoverBackdropColour && hoverBackdropAlpha == other.hoverBackdropAlpha;
}

juce::AffineTransform MultiLayerLogoButton::layerTransform (int width, int height, int inset, int logoSize) noexcept
{
    const auto k = static_cast<float> (logoSize) / artworkSize;
    // Each offset is the centre of the inset area minus half the logo. For example, a 36 x 36
    // button with inset 3 and logoSize 30 gives k = 30 / 6.35 ≈ 4.72 and tx = ty = 30 * 0.5 + 3 -
    // 15 = 3, so the logo spans 3..33. jmax keeps a button narrower than twice the inset from
    // producing a negative area.
    const auto tx = static_cast<float> (juce::jmax (0, width - 2 * inset)) * 0.5f + static_cast<float> (inset) -
                    static_cast<float> (logoSize) * 0.5f;
    const auto ty = static_cast<float> (juce::jmax (0, height - 2 * inset)) * 0.5f + static_cast<float> (inset) -
                    static_cast<float> (logoSize) * 0.5f;
    return juce::AffineTransform::scale (k).translated (tx, ty);
}

//==============================================================================
MultiLayerLogoButton::MultiLayerLogoButton (const juce::String& buttonName) : juce::Button (buttonName)
{
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
}

MultiLayerLogoButton::~MultiLayerLogoButton() = default;

void MultiLayerLogoButton::setStyle (const Style& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    rebuildLayers();
    resized();
    repaint();
}

void MultiLayerLogoButton::rebuildLayers()
{
    // Every old copy is dropped first, so a layer that has since been set to null leaves no stale
    // tinted copy behind.
    for (auto& pair : layerCopies)
    {
        pair.normal.reset();
        pair.hover.reset();
    }

    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (layers[i] == nullptr)
            continue;
        layerCopies[i].normal = IconButton::createTintedCopy (*layers[i], style.normalColours[i]);
        layerCopies[i].hover = IconButton::createTintedCopy (*layers[i], style.hoverColours[i]);
    }
    // The fresh copies get the transform for the current size here, because no resize may follow.
    layoutLayers();
}

void MultiLayerLogoButton::layoutLayers()
{
    const auto transform = layerTransform (getWidth(), getHeight(), style.inset, style.logoSize);
    for (auto& pair : layerCopies)
        for (auto* copy : {pair.normal.get(), pair.hover.get()})
            if (copy != nullptr)
                copy->setTransform (transform);
}

void MultiLayerLogoButton::resized()
{
    layoutLayers();
}

void MultiLayerLogoButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // The backdrop is drawn only while highlighted and with a positive alpha. The alpha replaces
    // the colour's own alpha, so a transparent hoverBackdropColour still shows.
    if (shouldDrawButtonAsHighlighted && style.hoverBackdropAlpha > 0.0f)
    {
        g.setColour (withStyleAlpha (style.hoverBackdropColour, style.hoverBackdropAlpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);
    }

    for (const auto& pair : layerCopies)
        if (const auto* copy = shouldDrawButtonAsHighlighted ? pair.hover.get() : pair.normal.get())
            copy->draw (g, 1.0f);
}
} // namespace ui_core
