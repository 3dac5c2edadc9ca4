/*
 * Checks the editor against the processor it shares with the fixture: layout at stored and host
 * sizes, live points and time traces against the fed sine, the sidechain warning, table rewrites
 * and the smoothing pause, the pending freeze, stored preferences, host scale, theming, the logo
 * menu, high contrast, and closing while work is still posted. Most tests call timerCallback by
 * hand and pump the message loop, so deferred work runs at points the test chooses, and they reach
 * the editor's private parts through the Access class.
 */
#include "EditorFixture.h"
#include "plugin/ParameterIds.h"

#include "FifoWatchdog.h"
#include "MessagePump.h"
#include "PeakMemory.h"
#include "editor/scale/UiScale.h"
#include "editor/settings/PluginPreferences.h"
#include "platform/SystemHighContrast.h"
#include "ui_core/theme/ThemeSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Access = PluginProcessorEditorTestAccess;
using tz_test::EditorTest;

namespace
{
// X as the ring holds it: the float the audio thread received, widened.
double ringX (long long t)
{
    // Rounding through float reproduces what the ring stores, so expected points can be compared
    // to within 1e-9.
    return static_cast<double> (static_cast<float> (tz_test::testSineX (t)));
}

double ringY (long long t)
{
    return static_cast<double> (static_cast<float> (tz_test::testDeviceY (tz_test::testSineX (t))));
}

//==============================================================================
struct LayoutCase
{
    // A storedWidth of 0 means no size is saved and the editor opens at its default of 700 x 550.
    int storedWidth, storedHeight;
    int width, height;
};

class EditorLayoutTable : public EditorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

void expectBounds (const juce::Component& c, juce::Rectangle<int> expected, const char* what)
{
    EXPECT_EQ (c.getBounds(), expected) << what;
}
} // namespace

TEST_P (EditorLayoutTable, BarPlotAndReadoutsFollowTheSize)
{
    const auto& c = GetParam();
    if (c.storedWidth != 0)
        saveEditorSize (c.storedWidth, c.storedHeight);

    auto& e = openEditor();
    // A stored 2000 x 100 opens as 1600 x 400, held to the editor's size limits.
    ASSERT_EQ (e.getWidth(), c.width);
    ASSERT_EQ (e.getHeight(), c.height);

    const auto w = c.width;
    // The control strip is 68 pixels high at the bottom, and the plot takes everything above it.
    const auto top = c.height - 68;

    expectBounds (Access::visualizer (e), {0, 0, w, top}, "plot");
    expectBounds (Access::controlStrip (e), {0, top, w, 68}, "strip");
    expectBounds (Access::logo (e), {0, top, 68, 68}, "logo");
    expectBounds (Access::playButton (e), {92, top + 3, 43, 43}, "play");
    expectBounds (Access::freezeButton (e), {139, top + 3, 43, 43}, "freeze");
    expectBounds (Access::saveButton (e), {186, top + 3, 43, 43}, "save");
    expectBounds (Access::tooltipPanel (e), {72, top + 50, w - 144, 14}, "status line");
    expectBounds (Access::smoothingDisplay (e), {w - 80, top, 72, 50}, param_ids::smoothing);

    // Live: scale, X Lag, Y Lag, Mode, window Size, Smoothing, edge to edge from the right.
    const std::vector<juce::Component*> live{&Access::scaleDisplay (e),    &Access::latencyXBox (e),
                                             &Access::latencyYBox (e),     &Access::modeCombo (e),
                                             &Access::timeWindowCombo (e), &Access::smoothingDisplay (e)};
    // Neighbouring readouts share an edge, so none overlaps and no gap opens; the smoothing
    // display is checked only as the last right neighbour here.
    for (size_t i = 0; i + 1 < live.size(); ++i)
    {
        EXPECT_EQ (live[i]->getRight(), live[i + 1]->getX()) << i;
        EXPECT_EQ (live[i]->getY(), top);
        EXPECT_EQ (live[i]->getHeight(), 50);
    }
    EXPECT_FALSE (Access::algorithmCombo (e).isVisible());
    EXPECT_FALSE (Access::captureLengthCombo (e).isVisible());

    const auto modeSlot = Access::modeCombo (e).getBounds();
    const auto windowSlot = Access::timeWindowCombo (e).getBounds();

    // The scale pop-up opens above its readout, as wide as it.
    Access::scaleDisplay (e).onHoverStart();
    const auto scale = Access::scaleDisplay (e).getBounds();
    expectBounds (Access::scalePanel (e), {scale.getX(), scale.getY() - 100, scale.getWidth(), 100}, "scale panel");
    Access::scaleDisplay (e).onHoverEnd();

    // Frozen: the swapped combo boxes take the same slots.
    Access::freezeWithoutFit (e);
    EXPECT_EQ (Access::algorithmCombo (e).getBounds(), modeSlot);
    EXPECT_EQ (Access::captureLengthCombo (e).getBounds(), windowSlot);
    EXPECT_FALSE (Access::modeCombo (e).isVisible());

    // The warning card is centred over the plot when it shows.
    Access::play (e);
    // With the sidechain off while live, the warning shows once the tick applies the change.
    processor->sidechainActive.store (false);
    e.timerCallback();
    auto& warning = Access::warning (e);
    ASSERT_TRUE (warning.isVisible());
    const auto ph = warning.getPreferredHeight();
    // The card is 400 wide and centred on the plot's area, not on the whole editor; at 700 x 550
    // it sits at x 150 and is centred on y 482 / 2 = 241.
    expectBounds (warning, {w / 2 - 200, top / 2 - ph / 2, 400, ph}, "warning");
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayoutTable,
                          ::testing::Values (LayoutCase{0, 0, 700, 550}, LayoutCase{600, 400, 600, 400},
                                             LayoutCase{1200, 800, 1200, 800}, LayoutCase{2000, 100, 1600, 400}));

//==============================================================================
// The editor may be given any size (the wrapper holds a host's sizes to its limits, but not every caller does): past
// its largest size the content keeps that size, so a paint costs what it costs there and the rest is only filled.
class EditorHostSizeTable : public EditorTest, public ::testing::WithParamInterface<juce::Point<int>>
{
};

TEST_P (EditorHostSizeTable, ContentStaysWithinTheLargestSize)
{
    const auto size = GetParam();
    auto& e = openEditor();
    // A full ring, the three overlays and a tick make the children lay out with real content
    // before their bounds are checked.
    feed (processor->captureRing.capacity);
    e.showDisplaySettings();
    e.setBounds (0, 0, size.x, size.y);
    e.showArtistNameDialog (false);
    e.showUpdateOverlay();
    e.timerCallback();

    // The content is the host's size held to 1600 x 2000, so 4000 x 300 gives 1600 x 300.
    const juce::Rectangle<int> content (std::min (size.x, 1600), std::min (size.y, 2000));
    for (auto* child : e.getChildren())
    {
        if (child == e.resizableCorner.get())
            continue;
        EXPECT_LE (child->getRight(), 1600) << child->getBounds().toString();
        EXPECT_LE (child->getBottom(), 2000) << child->getBounds().toString();
    }
    expectBounds (Access::controlStrip (e), {0, content.getHeight() - 68, content.getWidth(), 68}, "strip");

    // Painting the content grows the peak memory by about what it does at the largest size (some 70 MB), far less
    // than one image of the host's size (256 MB at 8000 x 8000).
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    // The image is allocated before the peak is reset, so the growth counts only what the paint
    // itself needs.
    tz_test::resetPeakResident();
    const auto before = tz_test::peakResidentKiB();
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    const auto growthKiB = tz_test::peakResidentKiB() - before;
    EXPECT_LT (growthKiB, 128 * 1024) << size.toString();
}

INSTANTIATE_TEST_SUITE_P (HostSizes, EditorHostSizeTable,
                          ::testing::Values (juce::Point<int> (8000, 8000), juce::Point<int> (4000, 300),
                                             juce::Point<int> (300, 4000)),
                          [] (const auto& sizeCase)
                          { return std::to_string (sizeCase.param.x) + "x" + std::to_string (sizeCase.param.y); });

TEST_F (EditorTest, LivePointsFollowTheAlignmentAndTheGains)
{
    feed (131072 + 5000);
    // X 2.5 samples late gives a common delay of 3 and an X fraction of 0.5, with Y on time.
    set (param_ids::latencyX, 2.5f);
    set (param_ids::latencyY, 0.0f);
    set (param_ids::scaleX, 6.0f);
    set (param_ids::scaleY, -3.0f);
    // The expected points rely on the latency holding exactly 2.5.
    ASSERT_EQ (raw (param_ids::latencyX), 2.5f);

    auto& e = openEditor();
    e.timerCallback();

    const auto& plot = Access::visualizer (e);
    ASSERT_FALSE (plot.isTimeView());
    const auto& points = plot.getXYPoints();
    ASSERT_EQ (points.size(), 2048u);

    // The gains are 10^(dB/20): about 1.995 for X at +6 dB and about 0.708 for Y at -3 dB.
    const auto gainX = std::pow (10.0, static_cast<double> (raw (param_ids::scaleX)) * 0.05);
    const auto gainY = std::pow (10.0, static_cast<double> (raw (param_ids::scaleY)) * 0.05);
    const long long n = 131072;
    // With 136072 samples fed, ring index 0 holds sample 5000.
    const auto oldest = fed - n; // sample number of ring index 0
    int limited = 0;

    for (int i = 0; i < 2048; ++i)
    {
        // L = 3: X (2.5 samples late) halfway between k and k + 1, Y (on time) at k + 3.
        const auto k = oldest + n - 3 - 2048 + i;
        const auto x = juce::jlimit (-1.0, 1.0, gainX * (0.5 * ringX (k + 1) + 0.5 * ringX (k)));
        const auto y = juce::jlimit (-1.0, 1.0, gainY * ringY (k + 3));
        ASSERT_NEAR (points[static_cast<size_t> (i)].x, x, 1e-9) << i;
        ASSERT_NEAR (points[static_cast<size_t> (i)].y, y, 1e-9) << i;
        // Counts the points held to plus or minus 1, to show the limit is actually reached.
        limited += std::abs (x) == 1.0 ? 1 : 0;
    }

    EXPECT_GT (limited, 0); // +6 dB on a 0.8 sine reaches the limits
}

TEST_F (EditorTest, TimeViewStartsAtARisingZeroCrossing)
{
    feed (131072 + 777);
    set (param_ids::visualizationMode, 1.0f);

    auto& e = openEditor();
    e.timerCallback();

    const auto& plot = Access::visualizer (e);
    ASSERT_TRUE (plot.isTimeView());
    const auto& xs = plot.getTimeTraceA();
    const auto& ys = plot.getTimeTraceB();
    ASSERT_EQ (xs.size(), 2048u); // default window "2k"
    ASSERT_EQ (ys.size(), 2048u);

    // The first sample is the first one above 0 after the sine's upward crossing.
    const auto firstStep = tz_test::testSineX (1);
    EXPECT_GT (xs[0], 0.0f);
    EXPECT_LE (xs[0], firstStep + 1e-6);
    EXPECT_GT (xs[1], xs[0]);

    // Zero latencies: every Y belongs to the X beside it.
    for (size_t j = 0; j < xs.size(); ++j)
        ASSERT_NEAR (ys[j], std::tanh (2.0 * xs[j]), 1e-5) << j;

    // Window index 4 is 8192 samples.
    set (param_ids::timeWindow, 4.0f);
    e.timerCallback();
    EXPECT_EQ (plot.getTimeTraceA().size(), 8192u);
}

TEST_F (EditorTest, WarningShowsOnlyLiveInTfuncWithoutSidechain)
{
    feed (4096);
    auto& e = openEditor();
    auto& warning = Access::warning (e);

    // Of all eight combinations, the warning may show only with no sidechain, live, and mode 0.
    for (int sidechain = 0; sidechain < 2; ++sidechain)
        for (int isFrozen = 0; isFrozen < 2; ++isFrozen)
            for (int mode = 0; mode < 2; ++mode)
            {
                if (isFrozen != 0)
                    Access::freezeWithoutFit (e);
                else
                    Access::play (e);
                set (param_ids::visualizationMode, static_cast<float> (mode));
                processor->sidechainActive.store (sidechain != 0);

                e.timerCallback();
                EXPECT_EQ (warning.isVisible(), sidechain == 0 && isFrozen == 0 && mode == 0)
                    << sidechain << isFrozen << mode;
            }
}

TEST_F (EditorTest, SmoothingMovedSeveralTimesGivesOneResmoothAfterItRests)
{
    auto& e = openEditor();
    // A full 16384-bin raw fit, tanh(2x) over -1..+1, is installed by hand so that re-smoothing
    // has input without a fit running.
    processor->rawFitBins.assign (16384, 0.0);
    for (size_t i = 0; i < processor->rawFitBins.size(); ++i)
        processor->rawFitBins[i] = std::tanh (2.0 * (-1.0 + 2.0 * static_cast<double> (i) / 16383.0));
    processor->hasFit = true;
    Access::freezeWithoutFit (e);
    Access::markFitReady (e);

    std::vector<juce::uint32> rewrites;
    auto installed = processor->onTransferFunctionChanged;
    processor->onTransferFunctionChanged = [&rewrites, installed]
    {
        rewrites.push_back (juce::Time::getMillisecondCounter());
        installed();
    };

    auto& knob = Access::smoothingPanel (e).getKnob();
    juce::uint32 lastMove = 0;
    for (double value : {10.0, 20.0, 30.0, 40.0, 50.0})
    {
        knob.setValue (value, juce::sendNotificationSync);
        lastMove = juce::Time::getMillisecondCounter();
        // 10 ms between moves keeps each one inside the resting time, so no single move triggers a
        // re-smoothing.
        tz_test::pumpFor (10);
    }

    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !rewrites.empty(); }, 3000));
    tz_test::pumpFor (300);

    ASSERT_EQ (rewrites.size(), 1u);
    // The single rewrite arrives at least 100 ms after the last move, which is how the test sees
    // that it waits for the knob to rest.
    EXPECT_GE (rewrites[0] - lastMove, 100u);
    // Frozen: the re-smoothed table reached the plot.
    EXPECT_EQ (Access::visualizer (e).getXYPoints().size(), 16384u);
}

TEST_F (EditorTest, TableRewritesReachThePlotOnlyWhileFrozenAndNeverAsNonFinitePoints)
{
    feed (131072);
    set (param_ids::visualizationMode, 1.0f);
    auto& e = openEditor();
    e.timerCallback();
    const auto& plot = Access::visualizer (e);
    ASSERT_TRUE (plot.isTimeView());

    int notified = 0;
    auto installed = processor->onTransferFunctionChanged;
    processor->onTransferFunctionChanged = [&notified, installed]
    {
        ++notified;
        installed();
    };

    // Three non-finite bins among the 0.5 ones must be dropped by the frozen plot, leaving 16381
    // points.
    std::vector<double> bins (16384, 0.5);
    bins[10] = std::numeric_limits<double>::quiet_NaN();
    bins[20] = std::numeric_limits<double>::infinity();
    bins[30] = -std::numeric_limits<double>::infinity();

    // Live (a late fit result or a re-smoothing): the time view stays.
    processor->writeSmoothedBinsToTransferFunction (bins);
    // While live, the notification still arrives, but the plot keeps its 2048-sample time traces.
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return notified == 1; }));
    EXPECT_TRUE (plot.isTimeView());
    EXPECT_EQ (plot.getTimeTraceA().size(), 2048u);

    Access::freezeWithoutFit (e);
    processor->writeSmoothedBinsToTransferFunction (bins);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return notified == 2; }));
    EXPECT_FALSE (plot.isTimeView());
    ASSERT_EQ (plot.getXYPoints().size(), 16384u - 3u);
    for (const auto& p : plot.getXYPoints())
        ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

TEST_F (EditorTest, PendingFreezeStartsTheFitOnceTheCaptureIsCompleteAndShowsTheCurve)
{
    set (param_ids::captureLength, 1.0f); // 32768
    feed (20000);
    auto& e = openEditor();

    Access::freeze (e);
    EXPECT_TRUE (Access::isFreezePending (e));
    // Play stays on while waiting, so the freeze can be abandoned before it fits.
    EXPECT_TRUE (Access::playButton (e).isEnabled());
    // Nothing to save until the fit of this freeze has arrived.
    EXPECT_FALSE (Access::saveButton (e).isEnabled());
    EXPECT_FALSE (Access::freezeButton (e).isEnabled());
    e.timerCallback();
    EXPECT_TRUE (Access::isFreezePending (e));
    EXPECT_FALSE (processor->isFitInProgress());

    // 12768 more samples make 32768, the set capture length, so the next tick ends the wait and
    // starts the fit.
    feed (32768 - 20000);
    e.timerCallback();
    EXPECT_FALSE (Access::isFreezePending (e));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return processor->hasFit && !processor->isFitInProgress(); }, 20000));
    tz_test::pumpFor (20);
    EXPECT_EQ (Access::visualizer (e).getXYPoints().size(), 16384u);
    EXPECT_TRUE (Access::saveButton (e).isEnabled());
}

TEST_F (EditorTest, GridStrengthIsStoredDisplayModeIsNot)
{
    {
        auto& e = openEditor();
        EXPECT_EQ (Access::gridStrength (e), 0);
        e.setGridStrength (2);
        // Opacity rises 3 per step of strength: 2 gives 6, and after reopening, 1 gives 3.
        EXPECT_EQ (Access::visualizer (e).getGraticuleOpacity(), 6.0f);
        e.setDisplayMode (1);
        EXPECT_TRUE (Access::visualizer (e).isDotMode());
        EXPECT_EQ (loadGridStrength(), 2);

        // The same strength again writes nothing.
        auto file = userMakerFolder().getChildFile ("plugin-preferences.xml");
        ASSERT_TRUE (file.existsAsFile());
        ASSERT_TRUE (file.deleteFile());
        e.setGridStrength (2);
        EXPECT_FALSE (file.existsAsFile());
        // A new strength is written, so reopening reads 1 back; the dot display mode set above is
        // not stored and returns to 0.
        e.setGridStrength (1);
        editor.reset();
    }

    auto& reopened = openEditor();
    EXPECT_EQ (Access::gridStrength (reopened), 1);
    EXPECT_EQ (Access::visualizer (reopened).getGraticuleOpacity(), 3.0f);
    EXPECT_EQ (Access::displayMode (reopened), 0);
    EXPECT_FALSE (Access::visualizer (reopened).isDotMode());
}

TEST_F (EditorTest, HostScaleIsIgnoredUnlessAFiniteNumberAboveZeroAndAppliedWithinTheDisplayAtOnce)
{
    // The user's 150 % is stored before opening, so the transform starts at 1.5.
    saveUiScale (1.5);
    auto& e = openEditor();
    EXPECT_FLOAT_EQ (Access::userScale (e), 1.5f);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.5f));

    // NaN, infinity, zero and negative host scales are each ignored: the host scale stays 1, and
    // the transform and constrainer keep the user's 1.5.
    for (auto bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -2.0f})
    {
        e.setScaleFactor (bad);
        EXPECT_EQ (Access::hostScale (e), 1.0f) << bad;
        EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.5f)) << bad;
        EXPECT_FLOAT_EQ (Access::constrainer (e).getScale(), 1.5f) << bad;
    }

    // A scale the display holds with the user's 150 %.
    e.setScaleFactor (1.25f);
    EXPECT_EQ (Access::hostScale (e), 1.25f);
    // Host and user scales multiply: 1.25 × 1.5 = 1.875.
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.875f));
    EXPECT_FLOAT_EQ (Access::constrainer (e).getScale(), 1.875f);

    // A larger one only as far as the display holds the editor: the UI scale lowered, the size and the constrainer's
    // largest size limited to the display, before anything is painted.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // 40 is far more than the display holds, so limitHostScaleToDisplay cuts the host scale and
    // the user's scale drops to 1.
    e.setScaleFactor (40.0f);
    const auto total = Access::hostScale (e) * Access::effectiveScale (e);
    EXPECT_FLOAT_EQ (Access::hostScale (e), limitHostScaleToDisplay (40.0f, area));
    EXPECT_FLOAT_EQ (Access::effectiveScale (e), 1.0f);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (total));
    const auto maximum = getEditorMaximumSize (area, total);
    EXPECT_EQ (Access::constrainer (e).getMaximumWidth(), maximum.x);
    EXPECT_EQ (Access::constrainer (e).getMaximumHeight(), maximum.y);
    // The editor's scaled height fits inside the display's user area.
    EXPECT_LE (static_cast<float> (e.getHeight()) * total, static_cast<float> (area.getHeight()));

    // Back at a scale the display holds, the user's own scale and the editor's limits come back.
    e.setScaleFactor (1.25f);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.875f));
    EXPECT_EQ (Access::constrainer (e).getMaximumHeight(), getEditorMaximumSize (area, 1.875f).y);
}

TEST_F (EditorTest, RethemingRestylesEveryBarWidgetButTheFourCombos)
{
    auto& e = openEditor();
    const auto comboStyles = std::vector<ui_core::InlineComboBox::Style>{
        Access::algorithmCombo (e).getStyle(), Access::captureLengthCombo (e).getStyle(),
        Access::modeCombo (e).getStyle(), Access::timeWindowCombo (e).getStyle()};

    const auto strip = Access::controlStrip (e).getStyle();
    const auto logo = Access::logo (e).getStyle();
    const auto play = Access::playButton (e).getStyle();
    const auto freeze = Access::freezeButton (e).getStyle();
    const auto save = Access::saveButton (e).getStyle();
    const auto scale = Access::scaleDisplay (e).getStyle();
    const auto scalePanel = Access::scalePanel (e).getStyle();
    const auto lagX = Access::latencyXBox (e).getStyle();
    const auto lagY = Access::latencyYBox (e).getStyle();
    const auto smoothing = Access::smoothingDisplay (e).getStyle();
    const auto smoothingPanel = Access::smoothingPanel (e).getStyle();
    const auto plot = Access::visualizer (e).getStyle();
    const auto status = Access::tooltipPanel (e).getStyle();
    const auto warning = Access::warning (e).getStyle();

    // Unchanged theme: nothing changes.
    e.applyThemeToComponents();
    EXPECT_TRUE (Access::playButton (e).getStyle() == play);
    EXPECT_TRUE (Access::visualizer (e).getStyle() == plot);

    auto& theme = ui_core::themeSettings;
    // A new theme and contrast mode 3 are set on the global settings, which every bar widget must
    // pick up when rethemed.
    ui_core::setThemeSettings (theme, 0.55f, 0.3f, 1.6f, 0.4f, true, 0.3f, true);
    ui_core::setContrastMode (theme, 3);
    e.applyThemeToComponents();

    EXPECT_FALSE (Access::controlStrip (e).getStyle() == strip);
    EXPECT_FALSE (Access::logo (e).getStyle() == logo);
    EXPECT_FALSE (Access::playButton (e).getStyle() == play);
    EXPECT_FALSE (Access::freezeButton (e).getStyle() == freeze);
    EXPECT_FALSE (Access::saveButton (e).getStyle() == save);
    EXPECT_FALSE (Access::scaleDisplay (e).getStyle() == scale);
    EXPECT_FALSE (Access::scalePanel (e).getStyle() == scalePanel);
    EXPECT_FALSE (Access::latencyXBox (e).getStyle() == lagX);
    EXPECT_FALSE (Access::latencyYBox (e).getStyle() == lagY);
    EXPECT_FALSE (Access::smoothingDisplay (e).getStyle() == smoothing);
    EXPECT_FALSE (Access::smoothingPanel (e).getStyle() == smoothingPanel);
    EXPECT_FALSE (Access::visualizer (e).getStyle() == plot);
    // For the status line only the text colour is compared, since its background, outline and
    // corners are checked to be zero just below.
    EXPECT_NE (Access::tooltipPanel (e).getStyle().textColour, status.textColour);
    EXPECT_FALSE (Access::warning (e).getStyle() == warning);

    EXPECT_TRUE (Access::algorithmCombo (e).getStyle() == comboStyles[0]);
    EXPECT_TRUE (Access::captureLengthCombo (e).getStyle() == comboStyles[1]);
    EXPECT_TRUE (Access::modeCombo (e).getStyle() == comboStyles[2]);
    EXPECT_TRUE (Access::timeWindowCombo (e).getStyle() == comboStyles[3]);

    // The status line never draws a background or an outline.
    EXPECT_EQ (Access::tooltipPanel (e).getStyle().backgroundAlpha, 0.0f);
    EXPECT_EQ (Access::tooltipPanel (e).getStyle().outlineThickness, 0.0f);
    EXPECT_EQ (Access::tooltipPanel (e).getStyle().cornerRadius, 0.0f);

    // themeSettings is global, so the defaults are restored for the tests that follow.
    const ui_core::ThemeSettings defaults;
    ui_core::setThemeSettings (theme, defaults.primaryHue, defaults.secondaryHue, defaults.primarySaturationScale,
                               defaults.secondarySaturationScale, defaults.glowEnabled, defaults.glowIntensity,
                               defaults.inputLevelOverlayEnabled);
    ui_core::setContrastMode (theme, defaults.contrastMode);
}

TEST_F (EditorTest, ClosingWithCallsStillPostedLeavesNothingThatReachesTheEditor)
{
    auto& e = openEditor();
    Access::freezeWithoutFit (e);
    processor->writeSmoothedBinsToTransferFunction (std::vector<double> (16384, 0.25));
    // A table rewrite and a display fit are still posted when the editor is destroyed. Closing
    // must clear the processor's callback, and pumping then runs the posted calls with no editor
    // left for them to reach.
    e.requestDeferredDisplayFit();
    editor.reset();

    EXPECT_FALSE (static_cast<bool> (processor->onTransferFunctionChanged));
    tz_test::pumpFor (50);
}

TEST_F (EditorTest, LogoMenuSitsAboveTheLogoAndClosesWhenTheMouseIsOverNeither)
{
    auto& e = openEditor();
    // At the top left of the screen, the editor's global points are known, so the mouse can be
    // placed on the logo and on the menu.
    e.setTopLeftPosition (0, 0);
    auto& menu = Access::openLogoMenu (e);
    const auto logo = Access::logo (e).getBounds();
    // The menu is 170 wide and 112 high, with its bottom edge on the logo's top.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (logo.getX(), logo.getY() - 112, 170, 112));

    // The mouse rests on the logo, then moves up into the menu: the menu stays.
    juce::Desktop::setMousePosition (e.localPointToGlobal (logo.getCentre()));
    // Each move is pumped so the desktop registers it before the tick checks where the mouse is.
    tz_test::pumpFor (20);
    e.timerCallback();
    EXPECT_TRUE (Access::hasLogoMenu (e));
    juce::Desktop::setMousePosition (e.localPointToGlobal (menu.getBounds().getCentre()));
    tz_test::pumpFor (20);
    e.timerCallback();
    ASSERT_TRUE (Access::hasLogoMenu (e));

    // Over neither: the next tick closes it.
    juce::Desktop::setMousePosition (e.localPointToGlobal (juce::Point<int> (400, 200)));
    tz_test::pumpFor (20);
    e.timerCallback();
    EXPECT_FALSE (Access::hasLogoMenu (e));
    tz_test::pumpFor (20);
}

TEST_F (EditorTest, SystemHighContrastIsFollowedWithinTwentyTicks)
{
    auto& e = openEditor();
    const auto before = Access::playButton (e).getStyle();
    ASSERT_EQ (ui_core::themeSettings.contrastMode, 0); // "Follow system"

    platform::setSystemHighContrastOverride (true);
    int ticks = 0;
    // Up to 40 ticks are allowed, so a slow follow is counted rather than cut off; the limit
    // checked is 20.
    while (!ui_core::themeSettings.systemHighContrast && ticks < 40)
    {
        e.timerCallback();
        ++ticks;
    }

    EXPECT_LE (ticks, 20);
    EXPECT_EQ (ui_core::getContrastLevel (ui_core::themeSettings), ui_core::ContrastLevel::high);
    EXPECT_FALSE (Access::playButton (e).getStyle() == before);

    // Clearing the override brings the system value back, and later tests see no override.
    platform::setSystemHighContrastOverride (std::nullopt);
    for (int i = 0; i < 20; ++i)
        e.timerCallback();
    EXPECT_FALSE (ui_core::themeSettings.systemHighContrast);
    EXPECT_TRUE (Access::playButton (e).getStyle() == before);
}

TEST_F (EditorTest, OpensWithDefaultsOverADeepPreferencesFileAndAFifoThemeFile)
{
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    // 100000 unclosed <a> tags nest the file very deep; the 900 x 700 stored in it must not be
    // used.
    ASSERT_TRUE (userMakerFolder()
                     .getChildFile ("plugin-preferences.xml")
                     .replaceWithText ("<PROPERTIES><VALUE name=\"Tessaline Zevev.editorWidth\" val=\"900\"/>"
                                       "<VALUE name=\"Tessaline Zevev.editorHeight\" val=\"700\"/>" +
                                       juce::String::repeatedString ("<a>", 100000)));
    const auto themeFile = userMakerFolder().getChildFile ("theme-settings.xml");
    // A FIFO theme file: on POSIX, opening one for reading blocks until a writer appears, so an
    // editor that opened it would hang.
    ASSERT_TRUE (tz_test::makeFifo (themeFile));

    EXPECT_TRUE (tz_test::finishesWithoutBlockingOn (themeFile, [this] { openEditor(); })) << "the editor blocked";
    // The editor comes up at its default of 700 x 550 and with the default theme.
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 550);
    EXPECT_EQ (ui_core::themeSettings.primaryHue, ui_core::ThemeSettings().primaryHue);
}

TEST_F (EditorTest, FirstDisplayFitRecordsTheSizeLaterOnesAndClosingSaveIt)
{
    auto& e = openEditor();
    // The first display fit runs only once the editor is on the desktop.
    e.addToDesktop (0);
    e.setVisible (true);

    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::isSizeRestored (e); }));
    EXPECT_EQ (Access::lastSavedSize (e), juce::Point<int> (700, 550));
    EXPECT_EQ (loadEditorSize().width, 0); // recorded, not written
    EXPECT_FLOAT_EQ (Access::effectiveScale (e), 1.0f);

    e.setSize (800, 600);
    e.requestDeferredDisplayFit();
    e.requestDeferredDisplayFit(); // merged into the pending one
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::lastSavedSize (e) == juce::Point<int> (800, 600); }));
    EXPECT_EQ (loadEditorSize().width, 800);
    EXPECT_EQ (loadEditorSize().height, 600);

    e.setSize (900, 700);
    // Closing writes the last size, 900 x 700, without waiting for a display fit.
    editor.reset();
    EXPECT_EQ (loadEditorSize().width, 900);
    EXPECT_EQ (loadEditorSize().height, 700);
}
