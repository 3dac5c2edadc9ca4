/*
 * Renders icon and logo buttons offscreen in chosen states and checks single pixels against exact
 * colours, alongside the static helpers that place the artwork. renderButton forces a visual state
 * with setState and renders at scale 1, so one button can be drawn normal, hovered and pressed
 * without mouse events. isOpaqueColour compares the whole ARGB word, so an anti-aliased or partly
 * transparent pixel fails. Probes are chosen away from artwork edges, using the centred-square
 * arithmetic that iconArea and layerTransform expose.
 */
#include "RenderSupport.h"

#include "ui_core/controls/IconButton.h"
#include "ui_core/controls/MultiLayerLogoButton.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::IconButton;
using ui_core::MultiLayerLogoButton;

// A 24 x 24 icon: left half #000000, right half #ff0000.
constexpr const char* twoColourIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="0" y="0" width="12" height="24" fill="#000000"/><rect x="12" y="0" width="12" height="24" fill="#ff0000"/>
</svg>)";

// A logo layer filling its whole 6.35 x 6.35 space.
constexpr const char* fullLayer =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 6.3499999 6.35">
<path d="M0 0H6.35V6.35H0Z" fill="#000000"/></svg>)";

// setState sets the drawn state directly, with no mouse input; each later render in a test passes
// its own state.
juce::Image renderButton (juce::Button& button, juce::Button::ButtonState state)
{
    button.setState (state);
    return tz_test::renderComponent (button, 1.0f);
}

// Exact equality on the packed value, so with an opaque argb the alpha must be 0xff too; blended
// edge pixels never match.
bool isOpaqueColour (juce::Colour pixel, juce::uint32 argb)
{
    return pixel.getARGB() == argb;
}

TEST (IconButton, TintReplacesOnlyBlack)
{
    IconButton button ("play");
    button.setSize (40, 40);
    button.setIcon (twoColourIcon);
    ASSERT_TRUE (button.hasIcon());

    // Only the toggled tint is overridden; the untoggled per-state colours checked below come from
    // the style's defaults.
    IconButton::Style style;
    style.iconToggledColour = juce::Colour (0xff0000ff);
    button.setStyle (style);

    // Each state paired with the colour the black half of the icon must take.
    struct Case
    {
        juce::Button::ButtonState state;
        juce::uint32 left;
    };
    const Case cases[] = {
        {juce::Button::buttonNormal, 0xffd3d3d3},
        {juce::Button::buttonOver, 0xffffffff},
        {juce::Button::buttonDown, 0xff808080},
    };
    // In a 40 x 40 button the 24 px icon spans x 8 to 31, its black half 8 to 19 and its red half
    // 20 to 31, so x 14 probes the tinted half and x 26 the red half, which must stay unchanged in
    // every state.
    for (const auto& c : cases)
    {
        const auto image = renderButton (button, c.state);
        EXPECT_TRUE (isOpaqueColour (image.getPixelAt (14, 20), c.left)) << static_cast<int> (c.state);
        EXPECT_TRUE (isOpaqueColour (image.getPixelAt (26, 20), 0xffff0000)) << static_cast<int> (c.state);
    }

    // Toggling turns the black half to iconToggledColour while the red half still keeps its own
    // colour.
    button.setToggleState (true, juce::dontSendNotification);
    const auto toggled = renderButton (button, juce::Button::buttonNormal);
    EXPECT_TRUE (isOpaqueColour (toggled.getPixelAt (14, 20), 0xff0000ff));
    EXPECT_TRUE (isOpaqueColour (toggled.getPixelAt (26, 20), 0xffff0000));
}

TEST (IconButton, IconIsFittedIntoTheCentredSquare)
{
    // The square keeps the 24 px icon size and is centred: (40 - 24) / 2 = 8, (43 - 24) / 2 = 9.5
    // across and (30 - 24) / 2 = 3 down; a button smaller than the icon gets a negative origin, (8
    // - 24) / 2 = -6, instead of a smaller icon.
    EXPECT_EQ (IconButton::iconArea (40, 40, 6, 24), juce::Rectangle<float> (8.0f, 8.0f, 24.0f, 24.0f));
    EXPECT_EQ (IconButton::iconArea (43, 30, 6, 24), juce::Rectangle<float> (9.5f, 3.0f, 24.0f, 24.0f));
    EXPECT_EQ (IconButton::iconArea (8, 8, 6, 24), juce::Rectangle<float> (-6.0f, -6.0f, 24.0f, 24.0f));

    IconButton button ("save");
    button.setSize (40, 40);
    button.setIcon (twoColourIcon);
    const auto image = renderButton (button, juce::Button::buttonNormal);
    // Pixels 7 and 32 lie just outside the square from 8 to 31 in each direction, so they must be
    // fully clear.
    EXPECT_EQ (image.getPixelAt (7, 20).getAlpha(), 0);
    EXPECT_TRUE (isOpaqueColour (image.getPixelAt (8, 20), 0xffd3d3d3));
    EXPECT_TRUE (isOpaqueColour (image.getPixelAt (31, 8), 0xffff0000));
    EXPECT_EQ (image.getPixelAt (32, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 7).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 32).getAlpha(), 0);

    button.setSize (60, 40); // resizing moves the icon with the square
    const auto wide = renderButton (button, juce::Button::buttonNormal);
    // At 60 wide the square starts at (60 - 24) / 2 = 18.
    EXPECT_EQ (wide.getPixelAt (17, 20).getAlpha(), 0);
    EXPECT_TRUE (isOpaqueColour (wide.getPixelAt (18, 20), 0xffd3d3d3));
}

TEST (IconButton, DisabledButtonDrawsNoFillDisabledTintAndToggleOutline)
{
    IconButton button ("freeze");
    button.setSize (40, 40);
    button.setIcon (twoColourIcon);
    IconButton::Style style;
    style.backgroundColour = juce::Colour (0xff00ff00);
    style.toggledOutlineColour = juce::Colour (0xffffff00);
    button.setStyle (style);

    // Row 3 lies above the icon square, so only the background fill can colour it.
    EXPECT_TRUE (isOpaqueColour (renderButton (button, juce::Button::buttonNormal).getPixelAt (20, 3), 0xff00ff00));

    button.setEnabled (false);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = renderButton (button, juce::Button::buttonNormal);
    // Disabled, the same pixel is clear, and the black half takes the disabled tint instead of a
    // state tint.
    EXPECT_EQ (image.getPixelAt (20, 3).getAlpha(), 0);
    EXPECT_TRUE (isOpaqueColour (image.getPixelAt (14, 20), 0xff808080));
    EXPECT_GT (image.getPixelAt (20, 0).getAlpha(), 100); // the toggle outline along the top edge
    EXPECT_GT (image.getPixelAt (20, 0).getGreen(), 200);
}

TEST (IconButton, UnparsableIconLeavesBackgroundOnly)
{
    IconButton button ("play");
    button.setSize (40, 40);
    button.setIcon (twoColourIcon);
    // An unparsable second icon drops the valid one set before rather than keeping it.
    button.setIcon ("not an SVG document");
    EXPECT_FALSE (button.hasIcon());
    IconButton::Style style;
    style.backgroundColour = juce::Colour (0xff00ff00);
    button.setStyle (style);
    EXPECT_TRUE (isOpaqueColour (renderButton (button, juce::Button::buttonNormal).getPixelAt (20, 20), 0xff00ff00));
}

TEST (MultiLayerLogoButton, LayersAreScaledToLogoSizeAndCentred)
{
    // A layer's viewBox is 6.35 wide, so the scale is 30 / 6.35 and the 30 px logo is centred: (50
    // - 30) / 2 = 10 across and (40 - 30) / 2 = 5 down.
    const auto transform = MultiLayerLogoButton::layerTransform (50, 40, 3, 30);
    const auto expected = juce::AffineTransform::scale (30.0f / 6.35f).translated (10.0f, 5.0f);
    EXPECT_FLOAT_EQ (transform.mat00, expected.mat00);
    EXPECT_FLOAT_EQ (transform.mat11, expected.mat11);
    EXPECT_FLOAT_EQ (transform.mat02, 10.0f);
    EXPECT_FLOAT_EQ (transform.mat12, 5.0f);

    MultiLayerLogoButton logo ("logo");
    logo.setSize (50, 40);
    MultiLayerLogoButton::Style style;
    style.normalColours[2] = juce::Colour (0xff112233);
    style.hoverColours[2] = juce::Colour (0xff445566);
    logo.setStyle (style);
    // The layer goes into slot 2, the index whose normal and hover colours the style sets.
    logo.layers[2] = juce::Drawable::createFromSVG (*juce::XmlDocument::parse (fullLayer));
    logo.rebuildLayers();

    const auto image = renderButton (logo, juce::Button::buttonNormal);
    // The full layer covers x 10 to 39 and y 5 to 34, so these two corners are inside and each
    // probe one pixel beyond an edge must be clear.
    EXPECT_TRUE (isOpaqueColour (image.getPixelAt (10, 5), 0xff112233));
    EXPECT_TRUE (isOpaqueColour (image.getPixelAt (39, 34), 0xff112233));
    EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (40, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (25, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (25, 35).getAlpha(), 0);

    const auto hovered = renderButton (logo, juce::Button::buttonOver);
    EXPECT_TRUE (isOpaqueColour (hovered.getPixelAt (25, 20), 0xff445566));
    EXPECT_EQ (hovered.getPixelAt (2, 2).getAlpha(), 0); // backdrop alpha 0: never a backdrop
}

TEST (MultiLayerLogoButton, HoverBackdropWhenItsAlphaIsSet)
{
    MultiLayerLogoButton logo ("logo");
    logo.setSize (50, 40);
    MultiLayerLogoButton::Style style;
    style.hoverBackdropColour = juce::Colour (0xff00ff00);
    style.hoverBackdropAlpha = 1.0f;
    logo.setStyle (style);
    // No layers are loaded, so the centre shows only the backdrop: clear at rest and the opaque
    // backdrop colour when hovered.
    EXPECT_EQ (renderButton (logo, juce::Button::buttonNormal).getPixelAt (25, 20).getAlpha(), 0);
    EXPECT_TRUE (isOpaqueColour (renderButton (logo, juce::Button::buttonOver).getPixelAt (25, 20), 0xff00ff00));
}
} // namespace
