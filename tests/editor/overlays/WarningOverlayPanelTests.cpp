/*
 * Tests the warning overlay card's preferred height and its hit-testing. lowestRowWithColour scans
 * a rendered image for the last row of white text. The first test uses it to show that the
 * preferred height fits the footer with no spare line beneath it. The second test expects a point
 * inside the always-on-top panel to hit the component underneath instead.
 */
#include "editor/overlays/WarningOverlayPanel.h"
#include "editor/style/EditorStyles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using ui_core::WarningOverlayPanel;

// The lowest pixel row of the image that holds any ink of the given colour's hue, or -1.
int lowestRowWithColour (const juce::Image& image, juce::Colour colour)
{
    // Scans from the bottom row upward, so the first match is the lowest. A pixel matches when its
    // summed absolute red, green and blue differences are below 60; alpha is not compared.
    for (int y = image.getHeight() - 1; y >= 0; --y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen()) +
                    std::abs (pixel.getBlue() - colour.getBlue()) <
                60)
                return y;
        }
    return -1;
}

TEST (WarningOverlayPanel, PreferredHeightAt400CoversEverySection)
{
    WarningOverlayPanel panel;
    EXPECT_EQ (panel.getPreferredHeight(), 48 + 100 + 16) << "an empty card keeps its insets and the diagram row";

    auto style = panel.getStyle();
    // Zeroing diagramHeight is expected to remove both the 100 and the 16, leaving only the 48 of
    // insets.
    style.diagramHeight = 0;
    panel.setStyle (style);
    EXPECT_EQ (panel.getPreferredHeight(), 48);

    // The themed card with the editor's texts: the footer, cut last, must end just inside the bottom inset.
    style = makeWarningOverlayStyle();
    // Everything except the message colour is black, so only text drawn in that colour registers
    // as white in the scan.
    style.backgroundColour = juce::Colours::black;
    style.borderColour = juce::Colours::black;
    style.messageColour = juce::Colours::white;
    style.diagramBoxColour = style.diagramArrowColour = style.titleColour = juce::Colours::black;
    panel.setStyle (style);
    panel.setTitle (ui_core::sidechainWarningTitle);
    panel.setMessage (ui_core::sidechainWarningMessage);
    panel.setFooter (ui_core::sidechainWarningFooter);

    const auto height = panel.getPreferredHeight();
    // Measures the footer alone in a second panel with the same style. Subtracting both insets,
    // the diagram row and one section gap from its preferred height leaves just the footer block.
    const auto footerHeight = [&]
    {
        WarningOverlayPanel probe;
        probe.setStyle (style);
        probe.setFooter (ui_core::sidechainWarningFooter);
        return probe.getPreferredHeight() - 2 * style.contentInset - style.diagramHeight - style.sectionGap;
    }();
    EXPECT_GE (footerHeight, static_cast<int> (3 * style.messageFont.getHeight())) << "three footer lines";
    // The full card must exceed the insets, diagram and gap (48 + 100 + 12), the footer, and at
    // least two message lines.
    EXPECT_GT (height, 48 + 100 + 12 + footerHeight + static_cast<int> (2 * style.messageFont.getHeight()))
        << "the message wraps to at least two lines at 352 px";

    panel.setSize (WarningOverlayPanel::preferredWidth, height);
    // The image is cleared to transparent when created, so any white found comes from the panel's
    // own painting.
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (image);
    panel.paintEntireComponent (g, true);

    const auto lastInk = lowestRowWithColour (image, juce::Colours::white);
    const auto bottomOfContent = height - style.contentInset;
    EXPECT_LT (lastInk, bottomOfContent);
    // Together with the previous check, the last ink must fall within one message line above the
    // bottom inset.
    EXPECT_GT (lastInk, bottomOfContent - static_cast<int> (style.messageFont.getHeight()))
        << "the preferred height leaves no empty line under the footer";
}

TEST (WarningOverlayPanel, ClicksPassThroughToWhatLiesBeneath)
{
    juce::Component parent, plot;
    WarningOverlayPanel panel;
    parent.setSize (600, 400);
    parent.setVisible (true);
    plot.setBounds (parent.getLocalBounds());
    panel.setBounds (100, 100, 400, 200);
    parent.addAndMakeVisible (plot);
    parent.addAndMakeVisible (panel);
    // The point (300, 200) lies inside the panel's bounds of 100–500 by 100–300, yet the plot
    // beneath is the expected hit.
    panel.setAlwaysOnTop (true);

    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (300, 200)), &plot);
}
} // namespace
