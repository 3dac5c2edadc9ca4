/*
 * Checks the rotary knob's geometry helpers, its pointer angle, its painting, how it routes mouse
 * input to its text entry, and how it handles a non-finite value. The static helpers are tested on
 * plain numbers. The fixture paints a styled 100 by 100 knob and samples pixels where the pointer
 * should lie, so angle, geometry and painting are checked together. The mouse tests call the
 * handlers directly with events built by a test helper.
 */
#include "ControlTestSupport.h"
#include "RenderSupport.h"

#include "ui_core/controls/Rotary3DKnob.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::Rotary3DKnob;

constexpr float pi = juce::MathConstants<float>::pi;

TEST (Rotary3DKnob, RimAndPointerWidthFollowTheKnobSize)
{
    // Each case gives a knob size and the style's pointer width, with the rim and bar widths
    // expected for them; sizes 60 and 61 show the rim width stepping from 0.8 to 1.0 between them.
    struct Case
    {
        int size;
        float pointerWidth;
        float rim;
        float bar;
    };
    const Case cases[] = {
        {40, 2.0f, 0.8f, 3.0f},    // 1.5 x 2
        {100, 2.0f, 1.0f, 4.0f},   // 2 x 2
        {40, 1.0f, 0.8f, 2.0f},    // 1.5 is raised to 2
        {100, 10.0f, 1.0f, 18.0f}, // limited to half the disc radius (36 / 2)
        {60, 2.0f, 0.8f, 3.0f},    {61, 2.0f, 1.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        // The area is square, so the geometry's size equals its side.
        const auto geometry = Rotary3DKnob::makeGeometry (c.size, c.size, 3.0f);
        EXPECT_FLOAT_EQ (Rotary3DKnob::rimWidth (geometry.size), c.rim) << c.size;
        EXPECT_FLOAT_EQ (Rotary3DKnob::pointerBarWidth (geometry.size, geometry.discRadius, c.pointerWidth), c.bar)
            << c.size << " / " << c.pointerWidth;
    }
}

TEST (Rotary3DKnob, NonSquareKnobIsSizedByTheShorterSide)
{
    // In a 120 by 60 area the knob takes the shorter side of 60 and centres at (60, 30); the disc
    // radius 21.6 is 0.36 of 60, just as 36 is 0.36 of 100 in the fixture.
    const auto geometry = Rotary3DKnob::makeGeometry (120, 60, 3.0f);
    EXPECT_FLOAT_EQ (geometry.size, 60.0f);
    EXPECT_EQ (geometry.getDisc(), juce::Rectangle<float> (60.0f - 21.6f, 30.0f - 21.6f, 43.2f, 43.2f));
    EXPECT_FLOAT_EQ (geometry.arcRadius, 28.5f);

    // With width 3 the bar is centred on x 60, so its left edge is 58.5; it spans from 0.92 to 0.3
    // disc radii above the centre.
    const auto bar = Rotary3DKnob::pointerBar (geometry, 3.0f);
    EXPECT_FLOAT_EQ (bar.getX(), 58.5f);
    EXPECT_FLOAT_EQ (bar.getY(), 30.0f - 0.92f * 21.6f);
    EXPECT_FLOAT_EQ (bar.getBottom(), 30.0f - 0.3f * 21.6f);
}

TEST (Rotary3DKnob, PointerTurnsFromLowerLeftThroughTheTopToLowerRight)
{
    // The default style sweeps 1.5π: proportion 0 lies at 1.25π, and each half of the range adds
    // 0.75π.
    const Rotary3DKnob::Style style;
    EXPECT_FLOAT_EQ (Rotary3DKnob::pointerRotation (style, 0.0f), 1.25f * pi);
    EXPECT_FLOAT_EQ (Rotary3DKnob::pointerRotation (style, 0.5f), 2.0f * pi); // straight up
    EXPECT_FLOAT_EQ (Rotary3DKnob::pointerRotation (style, 1.0f), 2.75f * pi);

    Rotary3DKnob knob;
    knob.setRange (5.0, 5.0, 0.0); // empty range: the pointer rests at the start angle
    EXPECT_FLOAT_EQ (knob.getValueProportion(), 0.0f);
}

// Paints a knob with a dark body, a pure red pointer and a pure green arc, so each part can be
// told apart from a single channel of a sampled pixel.
struct KnobPaintFixture : ::testing::Test
{
    KnobPaintFixture()
    {
        Rotary3DKnob::Style style;
        style.bodyColour = juce::Colour (0xff202020);
        style.pointerColour = juce::Colour (0xffff0000);
        style.arcColour = juce::Colour (0xff00ff00);
        knob.setStyle (style);
        knob.setRange (0.0, 1.0, 0.0);
        knob.setSize (100, 100);
    }

    // Centre of the pointer bar for a value proportion (disc radius 36, bar from 0.3 to 0.92 radii).
    juce::Colour colourAlongPointer (float proportion, float scale = 1.0f)
    {
        const auto angle = Rotary3DKnob::pointerRotation (knob.getStyle(), proportion);
        // 0.61 is the middle of the bar, since (0.3 + 0.92) / 2 = 0.61, measured on the 36 pixel
        // disc radius.
        const auto distance = 0.61f * 36.0f;
        // Angles count clockwise from straight up. At 1.25π both sin and cos are negative, which
        // puts the point below and to the left of the centre at (50, 50).
        const auto x = 50.0f + distance * std::sin (angle);
        const auto y = 50.0f - distance * std::cos (angle);
        // Each call renders afresh; at scale 2 the logical point is doubled before it is sampled.
        const auto image = tz_test::renderComponent (knob, scale);
        return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
    }

    Rotary3DKnob knob;
};

TEST_F (KnobPaintFixture, PointerIsDrawnAtTheValueAngle)
{
    // Adding 0.5 to the proportion moves the probe 0.75π round from the pointer; for value 0 that
    // is the straight-up point, where only the body should show.
    for (const auto proportion : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        knob.setValue (proportion, juce::dontSendNotification);
        EXPECT_GT (colourAlongPointer (proportion).getRed(), 200) << proportion;
        EXPECT_LT (colourAlongPointer (proportion + 0.5f).getRed(), 100) << proportion; // elsewhere only the body
        EXPECT_GT (colourAlongPointer (proportion, 2.0f).getRed(), 200) << proportion;
    }
}

TEST_F (KnobPaintFixture, DisabledKnobDrawsBodyAndArcButNoPointer)
{
    // At half range the pointer would stand straight up, about 22 pixels above the centre at y 28,
    // so red there would mean a pointer was drawn.
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setEnabled (false);
    const auto image = tz_test::renderComponent (knob, 1.0f);
    EXPECT_LT (image.getPixelAt (50, 28).getRed(), 100);        // no pointer straight up
    EXPECT_GT (image.getPixelAt (50, 2).getGreen(), 150);       // the arc reaches the top at half range
    EXPECT_NEAR (image.getPixelAt (50, 60).getRed(), 0x20, 12); // the body
}

TEST (Rotary3DKnob, DoubleClickOpensEntryUnlessHooked)
{
    Rotary3DKnob knob;
    knob.setSize (40, 40);
    int hookCalls = 0;
    // While the hook is set it takes the double-click instead of the text entry; clearing the hook
    // lets the same event open the entry.
    knob.onDoubleClick = [&] { ++hookCalls; };
    knob.mouseDoubleClick (tz_test::mouseEventAt (knob, {20.0f, 20.0f}, {}, false, 2));
    EXPECT_EQ (hookCalls, 1);
    EXPECT_FALSE (knob.textEntry.isActive());

    knob.onDoubleClick = nullptr;
    knob.mouseDoubleClick (tz_test::mouseEventAt (knob, {20.0f, 20.0f}, {}, false, 2));
    EXPECT_TRUE (knob.textEntry.isActive());
}

TEST (Rotary3DKnob, PressWhileEntryIsOpenIsNotSeenBySlider)
{
    // Counts only drag starts, which show that a press reached the slider.
    struct DragCounter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override {}
        void sliderDragStarted (juce::Slider*) override { ++starts; }
        int starts = 0;
    } counter;

    Rotary3DKnob knob;
    knob.setSize (40, 40);
    knob.addListener (&counter);
    // With the entry opened directly, a press and release must not start a slider drag; once the
    // entry is closed, the same press starts exactly one.
    ASSERT_TRUE (knob.textEntry.tryStart());
    knob.mouseDown (tz_test::mouseEventAt (knob, {20.0f, 20.0f}));
    knob.mouseUp (tz_test::mouseEventAt (knob, {20.0f, 20.0f}));
    EXPECT_EQ (counter.starts, 0);

    knob.textEntry.finish (false);
    knob.mouseDown (tz_test::mouseEventAt (knob, {20.0f, 20.0f}));
    knob.mouseUp (tz_test::mouseEventAt (knob, {20.0f, 20.0f}));
    EXPECT_EQ (counter.starts, 1);
    knob.removeListener (&counter);
}

TEST (Rotary3DKnob, ANonFiniteValueIsIgnoredAndTheMessageLoopSettles)
{
    Rotary3DKnob knob;
    // The check itself is done by the shared test helper.
    tz_test::expectNaNIsIgnored (knob);
}
} // namespace
