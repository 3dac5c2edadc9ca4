/*
 * Constrains editor resizes whose requests may come in logical or in scaled pixels. setScale
 * stores the total scale. checkBounds tells the two kinds apart by comparing the starting bounds
 * with the owner's current bounds. For a scaled request, it runs a temporary plain constrainer
 * loaded with the scaled limits. resizeStart and resizeEnd track an interactive resize, and
 * resizeEnd fires onResizeEnd.
 */
#include "editor/scale/ScaledEditorConstrainer.h"

#include "editor/scale/UiScale.h"

#include <climits>
#include <cmath>

namespace ui_core
{
namespace
{
// The value is clamped in double before the cast, because converting an out-of-range double to int
// is undefined behaviour.
int toIntRange (double value) noexcept
{
    return static_cast<int> (juce::jlimit (static_cast<double> (INT_MIN), static_cast<double> (INT_MAX), value));
}
} // namespace

ScaledEditorConstrainer::ScaledEditorConstrainer (juce::Component& ownerComponent) : owner (&ownerComponent) {}

ScaledEditorConstrainer::~ScaledEditorConstrainer() = default;

void ScaledEditorConstrainer::setScale (float newScale) noexcept
{
    // An unusable scale falls back to 1, so copyScaledLimitsTo never multiplies by NaN, zero or a
    // negative number.
    scale = isUsableHostScale (newScale) ? newScale : 1.0f;
}

void ScaledEditorConstrainer::copyScaledLimitsTo (juce::ComponentBoundsConstrainer& target) const
{
    const auto s = static_cast<double> (scale);
    // Minimums are rounded up and maximums down, so the scaled range never exceeds the logical
    // one. Example at scale 1.25: a minimum width of 600 becomes 750, and a maximum of 1600
    // becomes 2000.
    const auto minWidth = juce::jmax (0, toIntRange (std::ceil (getMinimumWidth() * s)));
    const auto maxWidth = juce::jmax (minWidth, toIntRange (std::floor (getMaximumWidth() * s)));
    const auto minHeight = juce::jmax (0, toIntRange (std::ceil (getMinimumHeight() * s)));
    const auto maxHeight = juce::jmax (minHeight, toIntRange (std::floor (getMaximumHeight() * s)));

    target.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    target.setMinimumOnscreenAmounts (getMinimumWhenOffTheTop(), getMinimumWhenOffTheLeft(),
                                      getMinimumWhenOffTheBottom(), getMinimumWhenOffTheRight());
    target.setFixedAspectRatio (juce::jmax (0.0, getFixedAspectRatio()));
}

void ScaledEditorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                           const juce::Rectangle<int>& limits, bool isStretchingTop,
                                           bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // A request whose starting bounds are not the editor's own bounds came from outside, in scaled units.
    if (std::abs (scale - 1.0f) >= 0.001f && previousBounds != owner->getBounds())
    {
        // A separate constrainer is used so that this object's own limits stay in logical units. A
        // scale within 0.001 of 1 skips this path entirely.
        juce::ComponentBoundsConstrainer scaled;
        copyScaledLimitsTo (scaled);
        scaled.checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft, isStretchingBottom,
                            isStretchingRight);
        return;
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}

void ScaledEditorConstrainer::resizeStart()
{
    // isResizing reports this flag.
    resizing = true;
}

void ScaledEditorConstrainer::resizeEnd()
{
    resizing = false;

    // onResizeEnd is empty until the owner assigns it, so it is tested before the call.
    if (onResizeEnd)
        onResizeEnd();
}
} // namespace ui_core
