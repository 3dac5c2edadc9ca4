#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
/** The editor's size constrainer. The editor draws through a scale transform, so a resize request can arrive in
    two units: in the editor's own logical pixels (its own calls) or in scaled pixels (the host window resizing
    it). Requests in logical units are held to the limits as set; requests in scaled units to the limits
    multiplied by the editor's total scale. */
class ScaledEditorConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** A constrainer for the given editor (which must outlive it), at scale 1. */
    explicit ScaledEditorConstrainer (juce::Component& ownerComponent);
    ~ScaledEditorConstrainer() override;

    /** Called at the end of an interactive resize; empty until the owner fills it. */
    std::function<void()> onResizeEnd;

    /** Sets the editor's total scale; a value that is not a finite number above 0 counts as 1. */
    void setScale (float newScale) noexcept;

    /** The editor's total scale (UI scale times host scale). */
    float getScale() const noexcept { return scale; }

    /** True between the start and the end of an interactive resize. */
    bool isResizing() const noexcept { return resizing; }

    /** @internal */
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
    /** @internal */
    void resizeStart() override;
    /** @internal */
    void resizeEnd() override;

private:
    // Minimum sizes times the scale rounded up, maximum sizes rounded down (never below the minimum), on-screen
    // amounts as set, aspect ratio not below 0.
    void copyScaledLimitsTo (juce::ComponentBoundsConstrainer& target) const;

    juce::Component* owner;
    float scale = 1.0f;
    bool resizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditorConstrainer)
};
} // namespace ui_core
