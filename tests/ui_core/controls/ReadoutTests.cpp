/*
 * Checks the two parameter readouts: their static text, layout and outline helpers, how they take
 * values from a processor's parameter tree, and how hover and the disabled state behave. Getters
 * reflect a host change as soon as it is set, while repainting runs later in handleAsyncUpdate on
 * the message thread, which is why update counts are taken only after pumping. Hover tests call
 * mouseEnter and mouseExit by hand and supply isPopupHovered, with the real pointer moved away so
 * only these inputs count.
 */
#include "ControlTestSupport.h"
#include "MessagePump.h"
#include "RenderSupport.h"

#include "ui_core/controls/ScaleDisplay.h"
#include "ui_core/controls/SmoothingDisplay.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::ScaleDisplay;
using ui_core::SmoothingDisplay;

TEST (ParameterReadout, DecibelTextHasOneDecimalAndNoNegativeZero)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // -0.0 must print as 0.0, and values round to one decimal: -3.27 to -3.3 and 1.26 to 1.3.
    const Case cases[] = {
        {-3.27f, "-3.3 dB"}, {0.0f, "0.0 dB"}, {-0.0f, "0.0 dB"}, {36.0f, "36.0 dB"}, {1.26f, "1.3 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScaleDisplay::formatDecibels (c.value), c.text) << c.value;
}

TEST (ParameterReadout, SmoothingValueIsTruncatedTowardZero)
{
    // Truncation rather than rounding: 7.9 shows 7 and -2.7 shows -2; NaN maps to 0.
    EXPECT_EQ (SmoothingDisplay::toShownValue (7.9f), 7);
    EXPECT_EQ (SmoothingDisplay::toShownValue (50.0f), 50);
    EXPECT_EQ (SmoothingDisplay::toShownValue (-2.7f), -2);
    EXPECT_EQ (SmoothingDisplay::toShownValue (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (ParameterReadout, TextRowsAndTabOutline)
{
    // Insets 10 and 6 give width 120 - 20 = 100; the 14 px label ends at y 20, a 2 px gap follows,
    // and the 12 px value row ends at 34, the bottom inset.
    const auto rows = ScaleDisplay::layoutTextRows (120, 40, 10, 6);
    EXPECT_EQ (rows.label, juce::Rectangle<int> (10, 6, 100, 14));
    EXPECT_EQ (rows.value, juce::Rectangle<int> (10, 22, 100, 12));

    const auto outline = ScaleDisplay::makeOutline (120.0f, 40.0f, 4.0f);
    EXPECT_TRUE (outline.contains (0.2f, 0.2f)); // square top corners
    EXPECT_TRUE (outline.contains (119.8f, 0.2f));
    EXPECT_FALSE (outline.contains (0.2f, 39.8f)); // rounded bottom corners
    EXPECT_FALSE (outline.contains (119.8f, 39.8f));
    // The middle of the bottom edge is inside, so only the corners are cut by the 4 px radius.
    EXPECT_TRUE (outline.contains (60.0f, 39.8f));
}

struct ReadoutFixture : ::testing::Test
{
    PluginAudioProcessor processor;
};

TEST_F (ReadoutFixture, ReadoutsStartFromAndFollowTheirParameters)
{
    // Set before the readouts exist, so their constructors must pick up -3.27 rather than a
    // default.
    tz_test::setParameterFromHost (processor, param_ids::scaleX, -3.27f);
    ScaleDisplay scale (processor.parameters, param_ids::scaleX, param_ids::scaleY);
    SmoothingDisplay smoothing (processor.parameters, param_ids::smoothing);
    // Default sizes: 120 x 40 for the scale readout and 72 x 40 for smoothing.
    EXPECT_EQ (scale.getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    EXPECT_EQ (smoothing.getBounds(), juce::Rectangle<int> (0, 0, 72, 40));
    EXPECT_NEAR (scale.getValueX(), -3.27f, 1e-5f);
    EXPECT_EQ (scale.getValueY(), 0.0f);
    EXPECT_EQ (smoothing.getValue(), 50);

    // Host changes reach the getters without pumping the message loop.
    tz_test::setParameterFromHost (processor, param_ids::scaleY, 12.5f);
    tz_test::setParameterFromHost (processor, param_ids::smoothing, 7.0f);
    EXPECT_EQ (scale.getValueY(), 12.5f);
    EXPECT_EQ (smoothing.getValue(), 7);
}

TEST_F (ReadoutFixture, UnknownParameterKeepsStartValueAndGetsNoListener)
{
    // A missing id leaves the readout at its start value, 1 here, and later changes of the real
    // smoothing parameter never reach it.
    ScaleDisplay scale (processor.parameters, param_ids::scaleX, "noSuchParameter");
    SmoothingDisplay smoothing (processor.parameters, "alsoMissing");
    EXPECT_EQ (scale.getValueY(), 1.0f);
    EXPECT_EQ (smoothing.getValue(), 1);
    tz_test::setParameterFromHost (processor, param_ids::smoothing, 9.0f);
    EXPECT_EQ (smoothing.getValue(), 1);
}

// Counts the message-thread updates, each of which repaints the readout once.
struct CountingScaleDisplay : ScaleDisplay
{
    using ScaleDisplay::ScaleDisplay;
    void handleAsyncUpdate() override
    {
        ++updates;
        ScaleDisplay::handleAsyncUpdate();
    }
    int updates = 0;
};

TEST_F (ReadoutFixture, ChangesWithinOneMessageCycleGiveOneRepaint)
{
    CountingScaleDisplay scale (processor.parameters, param_ids::scaleX, param_ids::scaleY);
    // Pumping first flushes updates from construction, so the count starts from zero.
    tz_test::pumpFor (20);
    scale.updates = 0;

    for (int i = 0; i < 10; ++i)
        scale.parameterChanged (i % 2 == 0 ? param_ids::scaleX : "otherParameter", static_cast<float> (i));
    EXPECT_EQ (scale.updates, 0); // never repainted inside the listener
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return scale.updates > 0; }));
    // Thirty more ms of pumping confirm the ten changes were merged into one update.
    tz_test::pumpFor (30);
    EXPECT_EQ (scale.updates, 1);
    EXPECT_EQ (scale.getValueX(), 8.0f);
}

struct HoverFixture : ReadoutFixture
{
    HoverFixture()
    {
        // Keep the real pointer outside the readout, whatever the display does with it.
        readout.setTopLeftPosition (juce::Desktop::getInstance().getMousePosition() + juce::Point<int> (500, 500));
        readout.onHoverStart = [this] { ++starts; };
        readout.onHoverEnd = [this] { ++ends; };
        // Flipping popupHovered tells the readout whether a popup is under the pointer.
        readout.isPopupHovered = [this] { return popupHovered; };
    }

    SmoothingDisplay readout{processor.parameters, param_ids::smoothing};
    bool popupHovered = false;
    int starts = 0;
    int ends = 0;
};

TEST_F (HoverFixture, HoveredPopupKeepsTheHoverUntilBothAreLeft)
{
    readout.mouseEnter (tz_test::mouseEventAt (readout, {10.0f, 10.0f}));
    EXPECT_EQ (starts, 0); // the pointer itself is elsewhere and no popup is hovered yet
    popupHovered = true;
    // Leaving while a popup is hovered still starts the hover, within a second of pumping.
    readout.mouseExit (tz_test::mouseEventAt (readout, {-1.0f, 10.0f}));
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return starts == 1; }, 1000));
    EXPECT_TRUE (readout.isHoverActive());

    // The hover lasts past 250 ms while the popup stays hovered, with the timer still running.
    tz_test::pumpFor (250);
    EXPECT_EQ (ends, 0);
    EXPECT_TRUE (readout.isTimerRunning());

    // Once neither is hovered, the hover ends exactly once and the timer stops.
    popupHovered = false;
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return ends == 1; }, 1000));
    EXPECT_FALSE (readout.isHoverActive());
    EXPECT_FALSE (readout.isTimerRunning());
    EXPECT_EQ (starts, 1);
}

TEST_F (HoverFixture, DisabledReadoutIgnoresEnterAndDimsItsTexts)
{
    readout.setEnabled (false);
    popupHovered = true;
    // Disabled, enter starts no timer even with a popup hovered.
    readout.mouseEnter (tz_test::mouseEventAt (readout, {10.0f, 10.0f}));
    EXPECT_FALSE (readout.isTimerRunning());
    tz_test::pumpFor (150);
    EXPECT_EQ (starts, 0);

    ui_core::ReadoutStyle style;
    style.backgroundColour = juce::Colour (0xff0000ff);
    style.backgroundAlpha = 1.0f;
    style.valueColour = juce::Colour (0xffffffff);
    style.labelColour = juce::Colour (0xffffffff);
    readout.setStyle (style);
    readout.setTopLeftPosition (0, 0);
    const auto image = tz_test::renderComponent (readout, 1.0f);
    EXPECT_EQ (image.getPixelAt (36, 2).getARGB(), 0xff0000ffu); // resting fill, no outline
    // Only text pixels carry red; white at 40 % alpha over pure blue gives about 0.4 x 255 = 102
    // red, hence the bounds 60 and 103.
    int brightest = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 72; ++x)
            brightest = juce::jmax (brightest, static_cast<int> (image.getPixelAt (x, y).getRed()));
    EXPECT_GT (brightest, 60);
    EXPECT_LE (brightest, 103); // white text at 40 % alpha over blue
}
} // namespace
