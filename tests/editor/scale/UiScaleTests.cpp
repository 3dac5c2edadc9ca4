/*
 * Table-driven tests pin the editor's scale maths against worked numbers. They cover snapping a
 * user scale to its steps and counting the whole logical pixels a physical length holds. They also
 * cover which steps a size or display allows, holding the host scale and the editor's size to the
 * display, putting windows back on screen, window chrome, and a constrainer that scales its size
 * limits for host requests. Scales that are zero, negative, NaN or infinite recur throughout, and
 * each function falls back to scale 1 or its default for them. The chrome test changes a
 * process-wide override and clears it before it ends, so no later measurement sees it.
 */
#include "editor/scale/ScaledEditorConstrainer.h"
#include "editor/scale/UiScale.h"
#include "platform/HostWindowChrome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// NaN and infinity feed the cases for a scale that is not a finite number above 0.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// The scaled-length search written out as a plain count-down, to hold the real one to.
int countDownWholeSteps (int available, float scale)
{
    // The search starts at the quotient, which no answer can exceed, and counts down until the
    // length rounded up plus one spare pixel fits. For example, 1000 at 1.5 starts at
    // floor(666.67) = 666, and ceil(999) + 1 = 1000 fits, so the result is 666; 1920 at 1.0 starts
    // at 1920, fails with 1921 and stops at 1919.
    auto n = static_cast<int> (std::floor (static_cast<float> (available) / scale));
    while (n > 0)
    {
        if (static_cast<int> (std::ceil (static_cast<float> (n) * scale)) + 1 <= available)
            return n;
        --n;
    }
    // The loop ends here only when n is 0 or below, as from a negative length, so the result is
    // never negative.
    return juce::jmax (0, n);
}

// Five flags, one per scale step, in the order the cases read them: the first is the smallest
// step.
UiScaleFlags flags (bool a, bool b, bool c, bool d, bool e)
{
    return {a, b, c, d, e};
}

TEST (UiScaleMaths, SnapsToTheNearestStepAndTiesGoToTheSmallerOne)
{
    struct Case
    {
        float in, out;
    };
    // Ties go down: 1.375 lies half-way between 1.25 and 1.5 and gives 1.25. Values outside the
    // steps clamp, so 0.5 gives 1.0 and 3.0 gives 2.0, while a negative value or NaN gives 1.0.
    const Case cases[] = {{1.3f, 1.25f}, {1.375f, 1.25f}, {1.125f, 1.0f}, {1.875f, 1.75f}, {1.9f, 2.0f},
                          {0.5f, 1.0f},  {3.0f, 2.0f},    {-4.0f, 1.0f},  {1.75f, 1.75f},  {nan, 1.0f}};

    for (const auto& c : cases)
        EXPECT_EQ (snapUiScale (c.in), c.out) << c.in;
}

TEST (UiScaleMaths, WholeStepsLeaveOneSparePixelAfterRoundingUp)
{
    struct Case
    {
        int available;
        float scale;
        int expected;
    };
    // 3840 at 2.0 starts at 1920, but 3840 + 1 does not fit, so the result is 1919. Here 1919 × 2
    // + 1 = 3839.
    const Case cases[] = {{1920, 1.0f, 1919},
                          {1000, 1.5f, 666},
                          {1, 1.0f, 0},
                          {3840, 2.0f, 1919},
                          {2080, 2.0f, 1039},
                          {1040, 1.0f, 1039},
                          {0, 1.0f, 0},
                          {-50, 1.0f, 0},
                          // A host scale that is not a finite number above 0 fits nothing and divides by nothing.
                          {1000, 0.0f, 0},
                          {1000, -1.0f, 0},
                          {1000, nan, 0},
                          {1000, inf, 0}};

    for (const auto& c : cases)
        EXPECT_EQ (maxWholeSteps (c.available, c.scale), c.expected) << c.available << " at " << c.scale;

    // The same answer as the plain count-down over many lengths and scales, awkward fractions included.
    for (const auto scale : {1.0f, 1.1f, 1.25f, 4.0f / 3.0f, 1.5f, 1.75f, 2.0f, 2.25f, 3.0f, 0.75f, 0.3f})
        for (int available = 0; available <= 4000; available += 3)
            ASSERT_EQ (maxWholeSteps (available, scale), countDownWholeSteps (available, scale))
                << available << " at " << scale;

    // A tiny scale neither overflows nor crawls: the result still fits.
    const auto huge = maxWholeSteps (1000, 1.0e-30f);
    // A quotient this large is far past an int, so the count-down reference cannot be used here;
    // the test checks only that the result is positive and fits.
    EXPECT_GT (huge, 0);
    EXPECT_LE (std::ceil (static_cast<float> (huge) * 1.0e-30f) + 1.0f, 1000.0f);
}

TEST (UiScaleMaths, AvailableScalesFollowTheBaseSizeTimesEachStep)
{
    struct Case
    {
        int width, height;
        UiScaleFlags expected;
    };
    // The cases agree with a step being allowed when the width reaches 600 times it and the height
    // 400 times it. 1199 < 600 × 2 drops only the last step; 650 < 400 × 1.75 stops 1000 x 650 at
    // the third. A zero or negative side allows every step.
    const Case cases[] = {
        {1000, 650, flags (true, true, true, false, false)}, {0, 650, flags (true, true, true, true, true)},
        {1000, -3, flags (true, true, true, true, true)},    {749, 2000, flags (true, false, false, false, false)},
        {1199, 800, flags (true, true, true, true, false)},  {1200, 800, flags (true, true, true, true, true)},
        {10, 10, flags (true, false, false, false, false)}};

    for (const auto& c : cases)
        EXPECT_EQ (computeAvailableUiScales (c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST (UiScaleMaths, DisplayFitLowersTheUsersScaleToTheLargestStepThatFits)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float hostScale, userScale;
        std::optional<float> effective;
        UiScaleFlags fits;
    };
    const auto all = flags (true, true, true, true, true);
    const auto upTo150 = flags (true, true, true, false, false);
    // At user scale 1.75, 680 pixels hold maxWholeSteps(680, 1.75) = 388 rows, fewer than 401. At
    // 1.5 they hold 452, so 1.5 is the largest step that fits.
    const Case cases[] = {{{0, 0, 1280, 680}, 1.0f, 2.0f, 1.5f, upTo150},
                          {{0, 0, 1920, 1040}, 1.0f, 2.0f, 2.0f, all},
                          {{0, 0, 1280, 680}, 1.0f, 1.25f, 1.25f, upTo150},
                          // The same logical room at host scale 2.
                          {{0, 0, 3840, 2080}, 2.0f, 2.0f, 2.0f, all},
                          {{0, 0, 2560, 1360}, 2.0f, 2.0f, 1.5f, upTo150},
                          {{100, 40, 1920, 1040}, 1.5f, 2.0f, 1.5f, flags (true, true, true, false, false)},
                          // Too small for any step: 1.0; too small for a single scaled pixel: the user's scale stays.
                          {{0, 0, 500, 300}, 1.0f, 2.0f, 1.0f, flags (true, false, false, false, false)},
                          {{0, 0, 1, 1}, 1.0f, 1.75f, 1.75f, all},
                          // An empty area leaves the effective scale as it is.
                          {{0, 0, 0, 1040}, 1.0f, 2.0f, std::nullopt, all},
                          // A host scale that is not a finite number above 0 is ignored: the area counts at scale 1.
                          {{0, 0, 1280, 680}, 0.0f, 2.0f, 1.5f, upTo150},
                          {{0, 0, 1280, 680}, nan, 2.0f, 1.5f, upTo150},
                          {{0, 0, 1280, 680}, -2.0f, 2.0f, 1.5f, upTo150},
                          {{0, 0, 1280, 680}, inf, 2.0f, 1.5f, upTo150}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " host " + juce::String (c.hostScale) + " user " +
                      juce::String (c.userScale));
        EXPECT_EQ (fitUiScaleToDisplay (c.area, c.hostScale, c.userScale), c.effective);
        EXPECT_EQ (computeDisplayScaleFits (c.area, c.hostScale), c.fits);
    }
}

TEST (UiScaleMaths, HostScaleIsHeldBetweenOneAndTheLargestTheDisplayHolds)
{
    // 1080 high: 401 logical pixels at most 1079 / 401 = 2.6908 times; 1920 wide: 601 at most 1919 / 601 = 3.193.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    // A host scale far past the display's limit comes back as the largest one at which 401 rows
    // still fit in 1080 pixels.
    const auto largest = limitHostScaleToDisplay (1.0e30f, screen);
    EXPECT_NEAR (largest, 1079.0f / 401.0f, 1.0e-5f);
    // It is the largest: the smallest maximum size fits with a pixel to spare, at the next float it does not.
    EXPECT_GE (maxWholeSteps (1080, largest), 401);
    // One float further up, 401 rows no longer fit, so the returned value is the tightest bound
    // and not merely a safe one.
    EXPECT_LT (maxWholeSteps (1080, std::nextafter (largest, inf)), 401);
    EXPECT_GE (maxWholeSteps (1920, largest), 601);

    struct Case
    {
        float hostScale;
        juce::Rectangle<int> area;
        float expected;
    };
    const Case cases[] = {{40.0f, screen, largest},
                          {1.0e9f, screen, largest},
                          {2.0f, screen, 2.0f},
                          {1.5f, {0, 0, 1280, 680}, 1.5f},
                          {2.0f, {0, 0, 1280, 680}, 679.0f / 401.0f},
                          // Below 1 counts as 1, as the user's scale does; so does a scale the editor cannot use.
                          {1.0e-9f, screen, 1.0f},
                          {0.5f, screen, 1.0f},
                          {nan, screen, 1.0f},
                          {-2.0f, screen, 1.0f},
                          // A display too small for 601 x 401 at scale 1, or none: 1.
                          {2.0f, {0, 0, 500, 300}, 1.0f},
                          {2.0f, {}, 1.0f}};

    for (const auto& c : cases)
        EXPECT_NEAR (limitHostScaleToDisplay (c.hostScale, c.area), c.expected, 1.0e-5f)
            << c.hostScale << " on " << c.area.toString();

    // The largest size the display holds at a total scale above 1, never below 601 x 401; 1600 x 2000 otherwise.
    EXPECT_EQ (getEditorMaximumSize (screen, largest), juce::Point<int> (713, 401));
    // At total scale 2, a 1920 x 1080 display holds 959 x 539, each side keeping its spare pixel:
    // 959 × 2 + 1 = 1919.
    EXPECT_EQ (getEditorMaximumSize (screen, 2.0f), juce::Point<int> (959, 539));
    EXPECT_EQ (getEditorMaximumSize ({0, 0, 500, 300}, 2.0f), juce::Point<int> (601, 401));
    EXPECT_EQ (getEditorMaximumSize (screen, 1.0f), juce::Point<int> (1600, 2000));
    EXPECT_EQ (getEditorMaximumSize ({}, 2.0f), juce::Point<int> (1600, 2000));
    EXPECT_EQ (getEditorMaximumSize (screen, nan), juce::Point<int> (1600, 2000));
}

TEST (UiScaleMaths, DisplaySizeLimitsClampOnlyAboveScaleOne)
{
    struct Case
    {
        juce::Point<int> size;
        juce::Rectangle<int> area;
        float hostScale, effectiveScale;
        std::optional<juce::Point<int>> expected;
    };
    const juce::Rectangle<int> laptop (0, 0, 1280, 680);
    const Case cases[] = {{{1600, 2000}, laptop, 1.0f, 1.0f, std::nullopt},
                          {{1600, 2000}, {}, 1.0f, 1.5f, std::nullopt},
                          {{1600, 2000}, {0, 0, 0, 680}, 1.0f, 1.5f, std::nullopt},
                          // 852 * 1.5 = 1278 and 452 * 1.5 = 678: both leave a pixel to spare.
                          {{1600, 2000}, laptop, 1.0f, 1.5f, juce::Point<int> (852, 452)},
                          {{700, 440}, laptop, 1.0f, 1.5f, juce::Point<int> (700, 440)},
                          {{500, 300}, laptop, 1.0f, 1.5f, juce::Point<int> (600, 400)},
                          // A display too small for anything still allows 601 x 401.
                          {{700, 550}, {0, 0, 200, 200}, 1.0f, 2.0f, juce::Point<int> (601, 401)},
                          {{1600, 2000}, laptop, 2.0f, 1.25f, juce::Point<int> (601, 401)},
                          // The host's scale alone counts as much as the user's.
                          {{1600, 2000}, laptop, 2.0f, 1.0f, juce::Point<int> (639, 401)},
                          {{700, 550}, laptop, 1.5f, 1.0f, juce::Point<int> (700, 452)},
                          // An unusable host scale counts as 1.
                          {{1600, 2000}, laptop, nan, 1.5f, juce::Point<int> (852, 452)},
                          {{1600, 2000}, laptop, 0.0f, 1.5f, juce::Point<int> (852, 452)}};

    for (const auto& c : cases)
        EXPECT_EQ (limitEditorSizeToDisplay (c.size, c.area, c.hostScale, c.effectiveScale), c.expected)
            << c.size.toString() << " in " << c.area.toString() << " at " << c.hostScale << " x " << c.effectiveScale;

    // A zero size gives 700 x 550, a width past 1600 is cut to 1600, and a height below 400 is
    // raised to 400. A width of -5 falls back to 700 while the valid 900 height is kept.
    EXPECT_EQ (limitRestoredEditorSize ({0, 0}), juce::Point<int> (700, 550));
    EXPECT_EQ (limitRestoredEditorSize ({2000, 100}), juce::Point<int> (1600, 400));
    EXPECT_EQ (limitRestoredEditorSize ({-5, 900}), juce::Point<int> (700, 900));

    EXPECT_FLOAT_EQ (getTotalEditorScale (1.5f, 2.0f), 3.0f);
    // An unusable host scale makes the total 1 rather than the user's 1.5.
    for (const auto host : {0.0f, -1.0f, nan, inf})
        EXPECT_FLOAT_EQ (getTotalEditorScale (1.5f, host), 1.0f) << host;
}

TEST (UiScaleMaths, WindowsMoveBackOntoTheDisplayLeftAndUpOnly)
{
    struct Case
    {
        juce::Rectangle<int> window, area;
        juce::Point<int> expected;
    };
    const juce::Rectangle<int> area (0, 0, 1920, 1040);
    // 1000 + 950 overruns 1920 by 30, so x moves left to 970; 700 + 400 overruns 1040, so y moves
    // up to 640. A window wider than the area lands at x = 0. An empty area, or a window already
    // off the left or top, keeps its position.
    const Case cases[] = {{{1000, 100, 950, 600}, area, {970, 100}}, {{100, 700, 800, 400}, area, {100, 640}},
                          {{300, 200, 2500, 600}, area, {0, 200}},   {{100, 100, 800, 600}, area, {100, 100}},
                          {{1500, 900, 800, 600}, {}, {1500, 900}},  {{-200, -50, 800, 600}, area, {-200, -50}}};

    for (const auto& c : cases)
        EXPECT_EQ (computeOnScreenPosition (c.window, c.area), c.expected) << c.window.toString();
}

TEST (UiScaleMaths, ChromeIsMeasuredCombinedAndTakenOffTheDisplay)
{
    int nativeWindow = 0;
    EXPECT_EQ (measureHostWindowChrome (&nativeWindow), juce::Point<int>());

    // Once set, the override is what a non-null window measures as its chrome; a null window still
    // measures zero.
    platform::setHostWindowChromeOverride (juce::Point<int> (16, 39));
    EXPECT_EQ (measureHostWindowChrome (&nativeWindow), juce::Point<int> (16, 39));
    EXPECT_EQ (measureHostWindowChrome (nullptr), juce::Point<int>());
    platform::setHostWindowChromeOverride (juce::Point<int> (-8, 20));
    // A negative chrome side clamps to 0.
    EXPECT_EQ (measureHostWindowChrome (&nativeWindow), juce::Point<int> (0, 20));
    platform::setHostWindowChromeOverride (std::nullopt);
    EXPECT_EQ (measureHostWindowChrome (&nativeWindow), juce::Point<int>());

    struct Case
    {
        juce::Point<int> host, standalone, expected;
    };
    // Each side takes the larger of host and standalone chrome, as {4, 60} with {16, 39} gives
    // {16, 60}. Host chrome wider than 400 or taller than 200 is dropped whole, leaving the
    // standalone chrome alone.
    const Case cases[] = {{{16, 39}, {0, 0}, {16, 39}},
                          {{16, 39}, {4, 60}, {16, 60}},
                          {{401, 39}, {4, 6}, {4, 6}},
                          {{16, 201}, {0, 0}, {0, 0}},
                          {{400, 200}, {0, 0}, {400, 200}}};

    for (const auto& c : cases)
        EXPECT_EQ (combineWindowChrome (c.host, c.standalone), c.expected) << c.host.toString();

    // The chrome comes off the width and height only, keeping the origin, and a side never goes
    // below 0.
    EXPECT_EQ (getAreaWithoutChrome ({10, 20, 1920, 1040}, {16, 39}), juce::Rectangle<int> (10, 20, 1904, 1001));
    EXPECT_EQ (getAreaWithoutChrome ({10, 20, 10, 10}, {16, 39}), juce::Rectangle<int> (10, 20, 0, 0));
    EXPECT_EQ (getAreaWithChrome ({10, 20, 1904, 1001}, {16, 39}), juce::Rectangle<int> (10, 20, 1920, 1040));
}

TEST (UiScaleMaths, ConstrainerHoldsScaledRequestsToScaledLimits)
{
    juce::Component editor;
    editor.setBounds (0, 0, 700, 550);
    ui_core::ScaledEditorConstrainer constrainer (editor);
    constrainer.setSizeLimits (600, 400, 1600, 2000);

    struct Case
    {
        float scale;
        bool fromHost;
        int requestedWidth, requestedHeight, expectedWidth, expectedHeight;
    };
    // For host requests the limits are multiplied by the scale: 1600 × 1.5 = 2400 and 400 × 1.5 =
    // 600. The editor's own requests use the limits as set. At 1.0005, 400.2 comes out 400, and an
    // unusable scale leaves the limits unscaled.
    const Case cases[] = {{1.5f, true, 3000, 5000, 2400, 3000},  {1.5f, true, 100, 100, 900, 600},
                          {1.5f, false, 3000, 5000, 1600, 2000}, {1.5f, false, 100, 100, 600, 400},
                          {1.0005f, true, 3000, 100, 1600, 400}, {1.0f, true, 100, 5000, 600, 2000},
                          {1.25f, true, 2001, 2501, 2000, 2500}, {1.3f, true, 100, 100, 780, 520},
                          {nan, true, 3000, 5000, 1600, 2000},   {0.0f, true, 100, 100, 600, 400},
                          {-2.0f, true, 3000, 100, 1600, 400}};

    for (const auto& c : cases)
    {
        constrainer.setScale (c.scale);
        // A previous rectangle of 1050 x 825, the editor's 700 x 550 at 1.5, differs from the
        // editor's bounds and marks the request as the host's. An own request passes the editor's
        // bounds instead.
        const auto previous = c.fromHost ? juce::Rectangle<int> (0, 0, 1050, 825) : editor.getBounds();
        juce::Rectangle<int> bounds (0, 0, c.requestedWidth, c.requestedHeight);
        constrainer.checkBounds (bounds, previous, {}, false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), c.expectedWidth) << c.scale << (c.fromHost ? " host" : " own");
        EXPECT_EQ (bounds.getHeight(), c.expectedHeight) << c.scale << (c.fromHost ? " host" : " own");
    }

    // The constrainer's own limits stay as set.
    EXPECT_EQ (constrainer.getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer.getMinimumHeight(), 400);

    int resizeEnds = 0;
    // The callback runs once per resizeEnd, after isResizing has turned false.
    constrainer.onResizeEnd = [&] { ++resizeEnds; };
    constrainer.resizeStart();
    EXPECT_TRUE (constrainer.isResizing());
    constrainer.resizeEnd();
    EXPECT_FALSE (constrainer.isResizing());
    EXPECT_EQ (resizeEnds, 1);
}
} // namespace
