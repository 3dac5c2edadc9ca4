/*
 * Size and scale arithmetic for the editor: snapping UI scale steps, finding which steps fit a
 * display, limiting the host scale and the editor size, and placing windows on screen. Most fits
 * share one rule, from scaledLengthFits: a length n fits when ceil(n * scale) plus one spare pixel
 * is within the available pixels. maxWholeSteps inverts that rule and feeds the display-fit
 * functions. An unusable scale (NaN, infinite, zero or negative) is replaced by 1 before use. Only
 * measureHostWindowChrome looks at a window; every other function depends on its arguments alone.
 */
#include "editor/scale/UiScale.h"

#include "platform/HostWindowChrome.h"

#include <climits>
#include <cmath>

namespace
{
// Whether a length of n steps, scaled and rounded up, leaves one pixel to spare in `available` (float maths, as
// the scaled length is computed everywhere else). Compared in double so that no sum can overflow.
bool scaledLengthFits (int n, float scale, int available) noexcept
{
    const auto scaled = std::ceil (static_cast<float> (n) * scale);
    return static_cast<double> (scaled) + 1.0 <= static_cast<double> (available);
}

float usableOrOne (float hostScale) noexcept
{
    return isUsableHostScale (hostScale) ? hostScale : 1.0f;
}

// The largest scale at which a length, scaled and rounded up, leaves a pixel to spare in `available`; 0 when none.
float largestScaleFitting (int length, int available) noexcept
{
    if (length < 1 || available < 2)
        return 0.0f;

    // The search starts from (available - 1) / length and steps down one float at a time until the
    // rounded-up test passes, since float rounding can leave the first quotient just too large.
    // Example: length 601 in 1201 pixels gives about 1.9967, and ceil(601 * s) = 1200 plus 1 fits.
    auto scale = static_cast<float> (static_cast<double> (available - 1) / static_cast<double> (length));
    while (scale > 0.0f && !scaledLengthFits (length, scale, available))
        scale = std::nextafter (scale, 0.0f);

    return scale;
}
} // namespace

float snapUiScale (float x) noexcept
{
    // The search starts at 1 and only a strictly smaller distance wins, so a tie keeps the
    // earlier, smaller step. For example, 1.125 stays at 1. A NaN compares false throughout and
    // gives 1.
    auto best = 1.0f;
    auto distance = std::abs (x - 1.0f);

    for (const auto step : uiScaleSteps)
    {
        const auto d = std::abs (x - step);
        if (distance > d)
        {
            best = step;
            distance = d;
        }
    }

    return best;
}

int maxWholeSteps (int available, float scale) noexcept
{
    if (!isUsableHostScale (scale) || available < 2)
        return 0;

    // The first candidate is floor (available / scale); very small scales would take it past the int range.
    const auto quotient = std::floor (static_cast<float> (available) / scale);
    // Large quotients are clamped before the cast, so the conversion stays in the int range.
    auto high = quotient >= static_cast<float> (INT_MAX) ? INT_MAX : static_cast<int> (quotient);

    if (high <= 0)
        return 0;
    // Otherwise a binary search runs with low = 0, which always fits because available is at least
    // 2, and high known not to fit. The loop keeps that pair of facts until the two are adjacent.
    // Example: 1920 at scale 1.5 gives high 1280, which fails (1920 + 1 > 1920), and the search
    // returns 1279.
    if (scaledLengthFits (high, scale, available))
        return high;

    // The test only grows with n, so the largest fitting n below `high` is found by halving instead of stepping
    // down one at a time (which takes about 1 / scale steps).
    auto low = 0;
    while (high - low > 1)
    {
        const auto middle = low + (high - low) / 2;
        if (scaledLengthFits (middle, scale, available))
            low = middle;
        else
            high = middle;
    }

    return low;
}

UiScaleFlags computeAvailableUiScales (int width, int height) noexcept
{
    UiScaleFlags flags;
    // Index 0 (step 1) is never tested, so it is always available.
    flags.fill (true);

    if (width < 1 || height < 1)
        return flags;

    for (size_t i = 1; i < uiScaleSteps.size(); ++i)
    {
        const auto step = static_cast<double> (uiScaleSteps[i]);
        // Example at 1000 x 600: step 1.5 needs 900 x 600 and fits, while step 1.75 needs 1050 x
        // 700 and does not.
        flags[i] = width >= juce::roundToInt (displayFitBaseSize.x * step) &&
                   height >= juce::roundToInt (displayFitBaseSize.y * step);
    }

    return flags;
}

bool isUsableHostScale (float scale) noexcept
{
    return std::isfinite (scale) && scale > 0.0f;
}

float getTotalEditorScale (float effectiveScale, float hostScale) noexcept
{
    const auto total = effectiveScale * hostScale;
    // A product such as zero or infinity falls back to 1 rather than reaching the transform.
    return isUsableHostScale (total) ? total : 1.0f;
}

juce::Point<int> measureHostWindowChrome (void* editorWindow)
{
    if (editorWindow == nullptr)
        return {};

    const auto chrome = platform::getHostWindowChrome (editorWindow);
    // A negative measure on either axis is clamped to 0.
    return {juce::jmax (0, chrome.x), juce::jmax (0, chrome.y)};
}

juce::Point<int> combineWindowChrome (juce::Point<int> hostChrome, juce::Point<int> standaloneChrome) noexcept
{
    // A host measure beyond either limit is dropped on both axes, leaving only the standalone
    // measure.
    if (hostChrome.x > largestHostWindowChrome.x || hostChrome.y > largestHostWindowChrome.y)
        hostChrome = {};

    return {juce::jmax (hostChrome.x, standaloneChrome.x), juce::jmax (hostChrome.y, standaloneChrome.y)};
}

juce::Rectangle<int> getAreaWithoutChrome (juce::Rectangle<int> userArea, juce::Point<int> chrome) noexcept
{
    return {userArea.getX(), userArea.getY(), juce::jmax (0, userArea.getWidth() - chrome.x),
            juce::jmax (0, userArea.getHeight() - chrome.y)};
}

juce::Rectangle<int> getAreaWithChrome (juce::Rectangle<int> availableArea, juce::Point<int> chrome) noexcept
{
    return {availableArea.getX(), availableArea.getY(), juce::jmax (0, availableArea.getWidth() + chrome.x),
            juce::jmax (0, availableArea.getHeight() + chrome.y)};
}

float limitHostScaleToDisplay (float hostScale, juce::Rectangle<int> availableArea) noexcept
{
    if (availableArea.getWidth() <= 0 || availableArea.getHeight() <= 0)
        return smallestAppliedHostScale;

    const auto largest = juce::jmin (largestScaleFitting (smallestDisplayMaximumSize.x, availableArea.getWidth()),
                                     largestScaleFitting (smallestDisplayMaximumSize.y, availableArea.getHeight()));

    // When nothing fits, largest is 0, so the upper bound becomes 1 and the result is 1. Example:
    // host scale 2 in a 1000 x 700 area gives min(999 / 601, 699 / 401), about 1.662, so the host
    // scale comes down to that.
    return juce::jlimit (smallestAppliedHostScale, juce::jmax (smallestAppliedHostScale, largest),
                         usableOrOne (hostScale));
}

juce::Point<int> getEditorMaximumSize (juce::Rectangle<int> availableArea, float totalScale) noexcept
{
    // At a total scale of 1 or less, or with an empty area, the fixed maximum applies unchanged.
    if (!isUsableHostScale (totalScale) || totalScale <= 1.0f || availableArea.getWidth() < 1 ||
        availableArea.getHeight() < 1)
        return editorMaximumSize;

    // Example: a 1920 x 1080 area at total scale 1.5 gives maxWholeSteps of 1279 and 719, so the
    // maximum is 1279 x 719.
    return {juce::jmax (smallestDisplayMaximumSize.x,
                        juce::jmin (maxWholeSteps (availableArea.getWidth(), totalScale), editorMaximumSize.x)),
            juce::jmax (smallestDisplayMaximumSize.y,
                        juce::jmin (maxWholeSteps (availableArea.getHeight(), totalScale), editorMaximumSize.y))};
}

UiScaleFlags computeDisplayScaleFits (juce::Rectangle<int> availableArea, float hostScale) noexcept
{
    const auto scale = usableOrOne (hostScale);
    // The area is first turned into logical pixels at the host scale, then each step is checked
    // against that size.
    return computeAvailableUiScales (maxWholeSteps (availableArea.getWidth(), scale),
                                     maxWholeSteps (availableArea.getHeight(), scale));
}

float computeDisplayFitScale (juce::Rectangle<int> availableArea, float hostScale) noexcept
{
    const auto scale = usableOrOne (hostScale);
    const auto height = maxWholeSteps (availableArea.getHeight(), scale);
    const auto width = maxWholeSteps (availableArea.getWidth(), scale);
    auto fit = 1.0f;

    for (const auto step : uiScaleSteps)
    {
        // Steps run smallest first, so fit ends at the largest step that passes. A logical side of
        // 0 makes every step pass, giving 2. Example: 1279 x 719 passes 1.75 (1050 x 700) but not
        // 2 (1200 x 800).
        if (width <= 0 || height <= 0 ||
            (static_cast<float> (width) >= static_cast<float> (displayFitBaseSize.x) * step &&
             static_cast<float> (height) >= static_cast<float> (displayFitBaseSize.y) * step))
            fit = step;
    }

    return fit;
}

std::optional<float> fitUiScaleToDisplay (juce::Rectangle<int> availableArea, float hostScale, float userScale) noexcept
{
    if (availableArea.getWidth() <= 0 || availableArea.getHeight() <= 0)
        return std::nullopt;

    // The fit only lowers the user's scale and never raises it.
    return juce::jmin (computeDisplayFitScale (availableArea, hostScale), userScale);
}

std::optional<juce::Point<int>> limitEditorSizeToDisplay (juce::Point<int> editorSize,
                                                          juce::Rectangle<int> availableArea, float hostScale,
                                                          float effectiveScale) noexcept
{
    // The host scale is made usable first, and the check below rejects a product that is still
    // unusable or no more than 1.
    const auto total = usableOrOne (hostScale) * effectiveScale;

    if (!(isUsableHostScale (total) && total > 1.0f))
        return std::nullopt;
    if (availableArea.getWidth() < 1 || availableArea.getHeight() < 1)
        return std::nullopt;

    const auto maximum = getEditorMaximumSize (availableArea, total);

    // The display maximum is at least 601 x 401, so it never falls below the 600 x 400 minimum on
    // either axis.
    return juce::Point<int>{
        editorSize.x < editorMinimumSize.x ? editorMinimumSize.x : juce::jmin (editorSize.x, maximum.x),
        editorSize.y < editorMinimumSize.y ? editorMinimumSize.y : juce::jmin (editorSize.y, maximum.y)};
}

juce::Point<int> computeOnScreenPosition (juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept
{
    if (area.isEmpty())
        return window.getPosition();

    const auto overRight = window.getRight() - area.getRight();
    const auto overBottom = window.getBottom() - area.getBottom();

    // When the window's right and bottom edges are already inside the area, it stays where it is,
    // even if it sticks out on the left or top.
    if (overRight < 1 && overBottom < 1)
        return window.getPosition();

    // Example: a window at x 1800 that is 400 wide, in an area whose right edge is 1920, is over
    // by 280 and moves to x 1520, but never left of the area's x.
    return {juce::jmax (area.getX(), window.getX() - juce::jmax (0, overRight)),
            juce::jmax (area.getY(), window.getY() - juce::jmax (0, overBottom))};
}

juce::Rectangle<int> getEditorContentArea (int width, int height) noexcept
{
    // Anything beyond the largest editor size is left outside the content area.
    return {juce::jmin (width, editorMaximumSize.x), juce::jmin (height, editorMaximumSize.y)};
}

juce::Point<int> limitRestoredEditorSize (juce::Point<int> storedSize) noexcept
{
    // Example: a stored size of {0, 3000} gives {700, 2000}.
    return {storedSize.x <= 0 ? editorDefaultSize.x
                              : juce::jlimit (editorMinimumSize.x, editorMaximumSize.x, storedSize.x),
            storedSize.y <= 0 ? editorDefaultSize.y
                              : juce::jlimit (editorMinimumSize.y, editorMaximumSize.y, storedSize.y)};
}
