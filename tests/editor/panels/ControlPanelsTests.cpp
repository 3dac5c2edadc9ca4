/*
 * Checks how the scale and smoothing knob panels lay out their knobs and bind them to parameters.
 * The first test pins exact bounds at one size and a 40-pixel minimum knob at tiny sizes. The
 * second attaches the panels to the plugin processor's parameter tree. A misspelt ID is expected
 * to leave a knob on its own default range, while a valid ID gives it the parameter's range and
 * keeps the two in sync both ways.
 */
#include "editor/panels/ScaleControlsPanel.h"
#include "editor/panels/SmoothingControlsPanel.h"
#include "editor/style/EditorStyles.h"
#include "plugin/PluginAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
TEST (ControlPanels, KnobsAreLaidOutCentredAndNeverBelow40)
{
    ui_panels::ScaleControlsPanel scale;
    scale.setStyle (makeScaleControlsPanelStyle());
    // This label height of 14 is the figure the layout arithmetic below relies on.
    ASSERT_EQ (scale.getLabelX().getPreferredHeight(), 14);
    scale.setSize (122, 100);
    // innerW 110, innerH 88: knob = min (88 - 2 - 14, (110 - 8) / 2) = 51; the rows are centred together.
    EXPECT_EQ (scale.getLabelX().getBounds(), juce::Rectangle<int> (4, 16, 55, 14));
    // Each knob is centred in its 55-wide label column, 2 pixels in: 4 + 2 = 6 and 63 + 2 = 65.
    // Each knob top is 2 pixels below its label: 16 + 14 + 2 = 32.
    EXPECT_EQ (scale.getLabelY().getBounds(), juce::Rectangle<int> (63, 16, 55, 14));
    EXPECT_EQ (scale.getKnobX().getBounds(), juce::Rectangle<int> (6, 32, 51, 51));
    EXPECT_EQ (scale.getKnobY().getBounds(), juce::Rectangle<int> (65, 32, 51, 51));

    scale.setSize (10, 10);
    // At 10 by 10 the formula gives a negative size, so the 40-pixel floor applies.
    EXPECT_EQ (scale.getKnobX().getWidth(), 40);

    ui_panels::SmoothingControlsPanel smoothing;
    smoothing.setStyle (makeSmoothingControlsPanelStyle());
    smoothing.setSize (72, 100);
    EXPECT_EQ (smoothing.getKnob().getBounds(), juce::Rectangle<int> (6, 20, 60, 60));
    smoothing.setSize (10, 10);
    EXPECT_EQ (smoothing.getKnob().getBounds().getWidth(), 40);
}

TEST (ControlPanels, KnobsTakeTheirParametersAndAnUnknownIdLeavesAKnobUnattached)
{
    PluginAudioProcessor processor;
    ui_panels::ScaleControlsPanel scale;
    ui_panels::SmoothingControlsPanel smoothing;
    // Before any attachment the knobs show their own defaults, interval 0.1 and maximum 1024.
    EXPECT_EQ (scale.getKnobX().getInterval(), 0.1);
    EXPECT_EQ (smoothing.getKnob().getMaximum(), 1024.0);

    // A mistyped ID must not crash or bind to anything: the knob keeps its own range.
    scale.attachToParameters (processor.parameters, "scaleZ", "scaleY");
    smoothing.attachToParameter (processor.parameters, "smoothng");
    EXPECT_EQ (scale.getKnobX().getInterval(), 0.1);
    EXPECT_EQ (smoothing.getKnob().getMaximum(), 1024.0);

    auto* scaleY = processor.parameters.getParameter ("scaleY");
    // scaleY was bound even though the X ID beside it was misspelt, so only the wrong ID goes
    // unattached.
    EXPECT_NEAR (scale.getKnobY().getInterval(), 0.01, 1.0e-6) << "an attached knob takes its parameter's range";
    scaleY->setValueNotifyingHost (scaleY->convertTo0to1 (12.0f));
    EXPECT_NEAR (scale.getKnobY().getValue(), 12.0, 1.0e-6);

    // The overload without an ID is expected to bind "smoothing", as the raw-value check below
    // confirms.
    smoothing.attachToParameter (processor.parameters);
    EXPECT_EQ (smoothing.getKnob().getMaximum(), 100.0);
    // A synchronous notification makes the parameter update before the next line reads it.
    smoothing.getKnob().setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("smoothing")->load(), 70.0f);
}
} // namespace
