#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** Item IDs of the plot's right-click menu. 0 is what a dismissed menu returns. */
namespace VisualizerMenuIds
{
inline constexpr int gridFaint = 101;
inline constexpr int gridMedium = 102;
inline constexpr int gridStrong = 103;
inline constexpr int displaySegments = 201;
inline constexpr int displayScatter = 202;
} // namespace VisualizerMenuIds

/** What a result of the plot's menu sets. */
struct VisualizerMenuChoice
{
    /** The setting a result changes; `none` for a dismissed menu or an unknown ID. */
    enum class Target
    {
        none,
        gridStrength,
        displayMode
    };

    Target target = Target::none;
    /** Grid strength 0 Faint, 1 Medium, 2 Strong; display mode 0 Segments, 1 Scatter. */
    std::uint8_t value = 0;

    bool operator== (const VisualizerMenuChoice&) const = default;
};

/** The plot's menu: the sub-menus "Grid Strength" (Faint, Medium, Strong) and "Display Mode" (Segments,
    Scatter), every item enabled, the current grid strength and display mode ticked; drawn with `look` when
    given. Ready for `showMenuAsync`. */
juce::PopupMenu buildVisualizerContextMenu (std::uint8_t gridStrength, std::uint8_t displayMode,
                                            juce::LookAndFeel* look = nullptr);

/** The setting a menu result stands for. */
VisualizerMenuChoice decodeVisualizerMenuResult (int result) noexcept;
