#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui_core
{
//==============================================================================
/** The product logo as a button: six single-colour SVG layers drawn on top of each other, each tinted with its own
    colour at rest and under the mouse.

    The layers are authored in #000000 in a 6.35 x 6.35 coordinate space; the button replaces that colour in a
    normal and a hover copy of each layer and scales them to `logoSize` pixels, centred inside the inset.
*/
class MultiLayerLogoButton : public juce::Button
{
public:
    /** Number of logo layers. */
    static constexpr int numLayers = 6;

    /** Side of the square the layers are authored in. */
    static constexpr float artworkSize = 6.35f;

    /** Layer tints and metrics of the logo. */
    struct Style
    {
        /** Tint of each layer at rest. */
        std::array<juce::Colour, numLayers> normalColours{};
        /** Tint of each layer under the mouse. */
        std::array<juce::Colour, numLayers> hoverColours{};
        /** Edge length in pixels of the drawn logo. */
        int logoSize = 30;
        /** Margin around the logo area. */
        int inset = 3;
        /** Corners of the hover backdrop. */
        float cornerRadius = 8.0f;
        juce::Colour hoverBackdropColour{0x00000000};
        /** Replaces the backdrop's alpha; 0 draws no backdrop. */
        float hoverBackdropAlpha = 0.0f;

        bool operator== (const Style& other) const noexcept;
        bool operator!= (const Style& other) const noexcept { return !operator== (other); }
    };

    /** The tinted copies of one layer. */
    struct LayerPair
    {
        std::unique_ptr<juce::Drawable> normal;
        std::unique_ptr<juce::Drawable> hover;
    };

    /** The transform from artwork space to a W x H button: scale logoSize / 6.35, then centre inside the inset. */
    static juce::AffineTransform layerTransform (int width, int height, int inset, int logoSize) noexcept;

    /** A non-toggling button with the default style and no layers; it takes no keyboard focus. */
    explicit MultiLayerLogoButton (const juce::String& buttonName);
    ~MultiLayerLogoButton() override;

    /** Takes a new style and rebuilds the tinted copies; does nothing when every field is equal. */
    void setStyle (const Style& newStyle);

    /** The current style. */
    const Style& getStyle() const noexcept { return style; }

    /** Rebuilds the tinted copies of every present layer and lays them out. */
    void rebuildLayers();

    /** The parsed SVG layers, bottom first; the owner fills them and then calls rebuildLayers. */
    std::array<std::unique_ptr<juce::Drawable>, numLayers> layers;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void resized() override;

private:
    void layoutLayers();

    Style style;
    std::array<LayerPair, numLayers> layerCopies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiLayerLogoButton)
};
} // namespace ui_core
