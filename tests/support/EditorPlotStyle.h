#pragma once

// The plot as the editor shows it, shared by the plot renders and the plot benchmark.

#include "ui_core/plot/WaveformVisualizer.h"

#include <cmath>

namespace tz_test
{
/** The editor's plot style with the default theme's colours written out; the glow can be switched off. */
inline ui_core::WaveformVisualizer::Style editorPlotStyle (bool glow = true)
{
    ui_core::WaveformVisualizer::Style s;
    s.backgroundColour = juce::Colour (0xff0e0f10);
    s.traceColour = juce::Colour (0xffe2502e);
    s.traceThickness = 2.0f;
    s.glowEnabled = glow;
    s.glowIntensity = 0.716f;
    s.glowSpreadScale = 1.0f;
    s.glowSpread = 24.0f;
    s.coreColour = juce::Colour (0xffffd9cf);
    s.coreThickness = 1.0f;
    s.secondaryTraceColour = juce::Colour (0xffe8a23a);
    s.secondaryCoreColour = juce::Colour (0xffffe6c2);
    s.secondaryThickness = 1.75f;
    s.secondaryAlpha = 0.7f;
    s.gridColour = juce::Colour (0xff4c4f54);
    s.showGrid = false;
    s.marginLeft = s.marginRight = 8.0f;
    s.showGraticule = true;
    s.graticuleMinorColour = s.graticuleMajorColour = s.graticuleCentreColour = s.borderColour = s.gridColour;
    s.graticuleMinorAlpha = 0.05f;
    s.graticuleMajorAlpha = 0.1f;
    s.graticuleCentreAlpha = 0.15f;
    s.borderAlpha = 0.0f;
    s.cornerRadius = 6.0f;
    s.drawBezel = true;
    s.bezelColour = juce::Colour (0xff1c1d1f);
    s.drawInnerShadow = true;
    s.innerShadowSize = 6.0f;
    s.innerShadowStrength = 1.0f;
    return s;
}

/** The device under test in the plot scenes: a soft clipper. */
inline double softClipDevice (double x)
{
    return 0.85 * std::tanh (1.8 * x) / std::tanh (1.8);
}
} // namespace tz_test
