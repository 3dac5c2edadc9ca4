#include "UiTextTestSupport.h"

#include "ui_core/text/TooltipDisplayPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using ui_core::TooltipDisplayPanel;

namespace
{
void tick (TooltipDisplayPanel& panel)
{
    static_cast<juce::Timer&> (panel).timerCallback();
}

/** A panel showing a source text that is `overflow` pixels (at most; the width is whole pixels) too wide. */
struct MarqueeFixture
{
    explicit MarqueeFixture (float wantedOverflow)
    {
        text = "A status text that is wider than its panel";
        panel.textSource = [this] { return text; };
        tick (panel); // takes the text
        const auto width =
            static_cast<int> (std::ceil (panel.getTextWidth() - wantedOverflow)) + 2 * panel.getStyle().insetX;
        panel.setSize (width, 20);
        overflow = panel.getTextWidth() - static_cast<float> (width - 2 * panel.getStyle().insetX);
    }

    TooltipDisplayPanel panel;
    juce::String text;
    float overflow = 0.0f;
};
} // namespace

TEST (TooltipMarquee, TimingFollowsTheHoldMoveHoldCycle)
{
    MarqueeFixture f (10.0f);
    ASSERT_GT (f.overflow, 9.0f);
    ASSERT_LE (f.overflow, 10.0f);
    EXPECT_EQ (f.panel.getTimerInterval(), TooltipDisplayPanel::idleIntervalMs);

    struct Step
    {
        int tick;     // ticks after the one that took the text
        float offset; // scroll offset after that tick
        bool scrolling;
        int intervalMs;
    };

    const auto end = f.overflow;
    const Step steps[] = {
        {1, 0.0f, true, 33},   // starts scrolling and holds at the start
        {60, 0.0f, true, 33},  // still holding: 60 ticks in all
        {61, 1.0f, true, 33},  // first pixel
        {69, 9.0f, true, 33},  //
        {70, end, true, 33},   // reached the end: clamped to the overflow
        {129, end, true, 33},  // holds at the end
        {130, 0.0f, true, 33}, // jumps back to the start after 60 ticks
        {190, 0.0f, true, 33}, // holds 60 ticks at the start again
        {191, 1.0f, true, 33}, // and moves again
    };

    int done = 0;

    for (const auto& step : steps)
    {
        while (done < step.tick)
        {
            tick (f.panel);
            ++done;
        }

        EXPECT_FLOAT_EQ (f.panel.getScrollOffset(), step.offset) << "tick " << step.tick;
        EXPECT_EQ (f.panel.isScrolling(), step.scrolling) << "tick " << step.tick;
        EXPECT_EQ (f.panel.getTimerInterval(), step.intervalMs) << "tick " << step.tick;
    }
}

TEST (TooltipMarquee, NewTextRestartsUnscrolledAtOnce)
{
    MarqueeFixture f (10.0f);

    for (int i = 0; i < 65; ++i)
        tick (f.panel);

    ASSERT_GT (f.panel.getScrollOffset(), 0.0f);

    f.text = "Short";
    tick (f.panel);
    EXPECT_EQ (f.panel.getCurrentText(), "Short");
    EXPECT_EQ (f.panel.getScrollOffset(), 0.0f);
    EXPECT_FALSE (f.panel.isScrolling());
    EXPECT_EQ (f.panel.getTimerInterval(), TooltipDisplayPanel::idleIntervalMs);

    tick (f.panel);
    EXPECT_FALSE (f.panel.isScrolling());
}

TEST (TooltipMarquee, WideningThePanelStopsScrolling)
{
    MarqueeFixture f (10.0f);

    for (int i = 0; i < 65; ++i)
        tick (f.panel);

    f.panel.setSize (f.panel.getWidth() + 20, 20);
    tick (f.panel);
    EXPECT_FALSE (f.panel.isScrolling());
    EXPECT_EQ (f.panel.getScrollOffset(), 0.0f);
    EXPECT_EQ (f.panel.getTimerInterval(), TooltipDisplayPanel::idleIntervalMs);
}

TEST (TooltipLookup, WithoutRootOrSourceNothingIsShown)
{
    TooltipDisplayPanel panel;
    panel.setSize (200, 20);

    for (int i = 0; i < 3; ++i)
        tick (panel);

    EXPECT_TRUE (panel.getCurrentText().isEmpty());
    EXPECT_TRUE (panel.getTooltipUnderMouse().isEmpty());
}

namespace
{
struct TipComponent : juce::Component, juce::SettableTooltipClient
{
};
} // namespace

TEST (TooltipLookup, TheFirstTooltipClientAboveTheMouseDecides)
{
    juce::Component root;
    root.setSize (300, 100);
    TipComponent parentWithTip, emptyTipChild;
    juce::Component plainChild;
    parentWithTip.setTooltip ("Parent tip");
    root.addAndMakeVisible (parentWithTip);
    parentWithTip.setBounds (0, 0, 300, 100);
    parentWithTip.addAndMakeVisible (emptyTipChild);
    emptyTipChild.setBounds (0, 0, 100, 100);
    parentWithTip.addAndMakeVisible (plainChild);
    plainChild.setBounds (100, 0, 100, 100);

    // The pointer is really moved here: the window lies where no other test window does.
    tz_test::ScopedDesktopWindow window (root, {420, 300});
    TooltipDisplayPanel panel;
    panel.rootComponent = &root;
    panel.setSize (200, 20);

    // The panel asks where the system pointer is, so the pointer itself is moved.
    const auto restingPosition = juce::Desktop::getMousePosition();
    const auto movePointer = [&] (juce::Point<int> local)
    {
        const auto target = root.localPointToGlobal (local);
        juce::Desktop::setMousePosition (target);
        return tz_test::pumpUntil ([&] { return juce::Desktop::getMousePosition() == target; });
    };

    // Over a client with an empty tooltip: the walk stops there, whatever its parent says.
    ASSERT_TRUE (movePointer ({50, 50}));
    EXPECT_TRUE (panel.getTooltipUnderMouse().isEmpty());

    // Over a plain component: its parent's tooltip.
    ASSERT_TRUE (movePointer ({150, 50}));
    EXPECT_EQ (panel.getTooltipUnderMouse(), "Parent tip");
    tick (panel);
    EXPECT_EQ (panel.getCurrentText(), "Parent tip");

    // A text source that yields text wins over the tooltip.
    panel.textSource = [] { return juce::String ("From source"); };
    tick (panel);
    EXPECT_EQ (panel.getCurrentText(), "From source");

    juce::Desktop::setMousePosition (restingPosition);
    tz_test::pumpUntil ([&] { return juce::Desktop::getMousePosition() == restingPosition; });
}

TEST (TooltipPaint, NoOutlineWithoutCornerRadius)
{
    TooltipDisplayPanel panel;
    panel.setSize (60, 20);
    auto style = panel.getStyle();
    style.backgroundColour = juce::Colours::transparentBlack;
    style.outlineColour = juce::Colours::red;
    style.outlineThickness = 3.0f;
    style.cornerRadius = 0.0f;
    panel.setStyle (style);

    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    style.cornerRadius = 4.0f;
    panel.setStyle (style);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    EXPECT_GT (image.getPixelAt (30, 0).getAlpha(), 0);
}
