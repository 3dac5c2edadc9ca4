/*
 * Tests for the path builders in WaveformVisualizer: buildTimeTracePath, buildXYTracePath and
 * warpAxis. Each test turns the built juce::Path back into a flat list of move and line vertices
 * with elementsOf, then compares exact coordinates. Covers decimation of long traces, clamping of
 * out-of-range values, pen lifts at NaN and infinite points, mapping of XY points onto the plot
 * rectangle, cutting at a limits rectangle, and dot mode.
 */
#include "ui_core/plot/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One path vertex: startsSubPath is true for a move, where the pen lifts, and false for a line
// drawn from the previous vertex.
struct Element
{
    bool startsSubPath;
    float x, y;
};

std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> elements;
    // The iterator visits elements in path order; for both moves and lines the vertex is in x1,
    // y1. Any curve or close element fails the calling test.
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            elements.push_back ({true, it.x1, it.y1});
        else if (it.elementType == juce::Path::Iterator::lineTo)
            elements.push_back ({false, it.x1, it.y1});
        else
            ADD_FAILURE() << "only lines expected";
    }
    return elements;
}

// Plot spans x 10 to 210 and y 20 to 120, so its centre is (110, 70).
const juce::Rectangle<float> plot (10.0f, 20.0f, 200.0f, 100.0f);
// The 220 by 140 box grown by 1000 on every side, so x runs from -1000 to 1220; passed to
// buildXYTracePath as the bound that segments are cut at.
const juce::Rectangle<float> limits = juce::Rectangle<float> (0.0f, 0.0f, 220.0f, 140.0f).expanded (1000.0f);
} // namespace

TEST (TimeTracePath, UsesAboutFourSamplesPerPixelAndEndsAtTheRightEdge)
{
    // A slow sine far longer than the 500 pixel width, so the builder has to skip samples.
    std::vector<float> samples (10000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float> (std::sin (0.01 * static_cast<double> (i)));

    const juce::Rectangle<float> area (0.0f, 0.0f, 500.0f, 200.0f);
    const auto elements = elementsOf (ui_core::buildTimeTracePath (samples, area));

    // Divisor 2000, step 5: samples 0, 5, ..., 9995 and a final point for sample 9999.
    ASSERT_EQ (elements.size(), 2001u);
    EXPECT_TRUE (elements.front().startsSubPath);
    for (size_t k = 0; k < 2000; ++k)
    {
        ASSERT_FALSE (k > 0 && elements[k].startsSubPath);
        // Sample i sits at i / (n - 1) of the width, so sample 9999 of 10000 lands exactly on x =
        // 500.
        EXPECT_FLOAT_EQ (elements[k].x, static_cast<float> (5 * k) / 9999.0f * 500.0f);
        // The centre y of 100 minus value times half the height: +1 maps to y 0 and -1 to y 200.
        EXPECT_FLOAT_EQ (elements[k].y, 100.0f - samples[5 * k] * 100.0f);
    }
    // 9995 is the last multiple of 5, so this extra vertex for sample 9999 makes the trace reach
    // the right edge.
    EXPECT_FLOAT_EQ (elements.back().x, 500.0f);
    EXPECT_FLOAT_EQ (elements.back().y, 100.0f - samples[9999] * 100.0f);
}

TEST (TimeTracePath, ShortTraceUsesEverySampleAndClampsValues)
{
    // -1 / 0 is minus infinity under IEEE floats.
    const std::vector<float> samples{0.0f, 2.0f, -1.0f / 0.0f};
    const auto elements = elementsOf (ui_core::buildTimeTracePath (samples, plot));

    ASSERT_EQ (elements.size(), 3u);
    // Value 0 lands at the plot centre, 20 + 100 / 2 = 70.
    EXPECT_FLOAT_EQ (elements[0].y, 70.0f);
    EXPECT_FLOAT_EQ (elements[1].y, 20.0f) << "above +1 is drawn at the top";
    EXPECT_FLOAT_EQ (elements[2].y, 120.0f) << "minus infinity is drawn at the bottom";
    // The last of three samples sits at x = 10 + 2 / 2 * 200 = 210.
    EXPECT_FLOAT_EQ (elements[2].x, 210.0f);
}

TEST (TimeTracePath, NaNSampleLiftsThePen)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples{0.0f, 0.5f, nan, 0.5f, 0.0f};
    const auto elements = elementsOf (ui_core::buildTimeTracePath (samples, plot));

    // The NaN sample adds no vertex, so five samples give four vertices.
    ASSERT_EQ (elements.size(), 4u);
    EXPECT_TRUE (elements[0].startsSubPath);
    EXPECT_FALSE (elements[1].startsSubPath);
    EXPECT_TRUE (elements[2].startsSubPath);
    // Sample 3 of 5 sits at 10 + 3 / 4 * 200 = 160, starting a fresh subpath after the gap.
    EXPECT_FLOAT_EQ (elements[2].x, 10.0f + 150.0f);
    for (const auto& e : elements)
        EXPECT_TRUE (std::isfinite (e.x) && std::isfinite (e.y));
}

TEST (XYTracePath, MapsPointsOntoThePlotArea)
{
    // X maps -1, 0, 1, 2 to 10, 110, 210, 310 at 100 pixels per unit; y maps -1, 0, 1 to 120, 70,
    // 20 at 50 pixels per unit, growing upwards.
    const std::vector<juce::Point<double>> points{{-1.0, -1.0}, {0.0, 0.0}, {1.0, 1.0}, {2.0, 0.0}};
    const auto elements = elementsOf (ui_core::buildXYTracePath (points, plot, false, false, false, limits));

    ASSERT_EQ (elements.size(), 4u);
    EXPECT_TRUE (elements[0].startsSubPath);
    EXPECT_FLOAT_EQ (elements[0].x, 10.0f);
    EXPECT_FLOAT_EQ (elements[0].y, 120.0f);
    EXPECT_FLOAT_EQ (elements[1].x, 110.0f);
    EXPECT_FLOAT_EQ (elements[1].y, 70.0f);
    EXPECT_FLOAT_EQ (elements[2].x, 210.0f);
    EXPECT_FLOAT_EQ (elements[2].y, 20.0f);
    EXPECT_FLOAT_EQ (elements[3].x, 310.0f) << "values beyond +-1 are not limited";
}

TEST (XYTracePath, WarpStretchesAroundTheCentre)
{
    EXPECT_DOUBLE_EQ (ui_core::warpAxis (0.3, false), 0.3);
    EXPECT_DOUBLE_EQ (ui_core::warpAxis (0.0, true), 0.0);
    EXPECT_DOUBLE_EQ (ui_core::warpAxis (0.5, true), 0.5);
    EXPECT_DOUBLE_EQ (ui_core::warpAxis (1.0, true), 1.0);
    // 0.6 warps to 0.5 + 0.5 * log 4 / log 16 = 0.75, and 0.4 mirrors it to 0.25, so values near
    // the centre are pushed outwards.
    EXPECT_NEAR (ui_core::warpAxis (0.6, true), 0.5 + 0.5 * std::log (4.0) / std::log (16.0), 1e-12);
    EXPECT_NEAR (ui_core::warpAxis (0.4, true), 0.5 - 0.5 * std::log (4.0) / std::log (16.0), 1e-12);
}

TEST (XYTracePath, NonFinitePointsNeverReachThePath)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Finite points mixed with NaN and infinite ones; 1.0e300 is finite but maps far beyond the
    // limits.
    const std::vector<juce::Point<double>> points{{-1.0, -1.0}, {nan, 0.0},     {0.0, 0.0}, {0.5, 0.0},  {inf, 1.0},
                                                  {0.5, 0.5},   {1.0e300, 0.0}, {1.0, 1.0}, {0.0, -inf}, {0.0, 0.5}};

    const auto path = ui_core::buildXYTracePath (points, plot, false, false, false, limits);
    const auto elements = elementsOf (path);

    for (const auto& e : elements)
    {
        EXPECT_TRUE (std::isfinite (e.x) && std::isfinite (e.y));
        // The 0.01 margin lets float rounding at the cut edge pass.
        EXPECT_TRUE (limits.expanded (0.01f).contains (e.x, e.y)) << e.x << ", " << e.y;
    }

    // Runs: (-1,-1) alone | (0,0)-(0.5,0) | (0.5,0.5) towards the far point, cut at the limit | back from the
    // limit to (1,1) | (0,0.5) alone.
    ASSERT_EQ (elements.size(), 8u);
    EXPECT_TRUE (elements[0].startsSubPath);
    EXPECT_TRUE (elements[1].startsSubPath);
    EXPECT_FLOAT_EQ (elements[1].x, 110.0f);
    EXPECT_FALSE (elements[2].startsSubPath);
    EXPECT_TRUE (elements[3].startsSubPath);
    EXPECT_FALSE (elements[4].startsSubPath);
    // The segment towards the far point stops at the right edge of limits, x = 1220.
    EXPECT_FLOAT_EQ (elements[4].x, limits.getRight());
    EXPECT_TRUE (elements[5].startsSubPath);
    EXPECT_FLOAT_EQ (elements[5].x, limits.getRight());
    EXPECT_FALSE (elements[6].startsSubPath);
    EXPECT_FLOAT_EQ (elements[6].x, 210.0f);
    EXPECT_FLOAT_EQ (elements[6].y, 20.0f);
    // (0, -inf) gives no vertex and breaks the run, so (0, 0.5) starts alone at x 110.
    EXPECT_TRUE (elements[7].startsSubPath) << "the pen lifts at the infinite point";
    EXPECT_FLOAT_EQ (elements[7].x, 110.0f);
}

TEST (XYTracePath, DotModeMakesOneShortSegmentPerPoint)
{
    const std::vector<juce::Point<double>> points{{0.0, 0.0}, {1.0, -1.0}};
    // The fifth argument set to true selects dot mode.
    const auto elements = elementsOf (ui_core::buildXYTracePath (points, plot, false, false, true, limits));

    ASSERT_EQ (elements.size(), 4u);
    EXPECT_TRUE (elements[0].startsSubPath);
    EXPECT_NEAR (elements[1].x - elements[0].x, 0.01f, 1.0e-4f);
    EXPECT_FLOAT_EQ (elements[1].y, elements[0].y);
    EXPECT_TRUE (elements[2].startsSubPath);
    // (1, -1) maps to (210, 120).
    EXPECT_FLOAT_EQ (elements[2].x, 210.0f);
    EXPECT_FLOAT_EQ (elements[2].y, 120.0f);
}
