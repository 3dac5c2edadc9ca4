/*
 * Builds the plot's right-click menu and maps a chosen item ID back to the setting it changes.
 * Both functions rely on the IDs in VisualizerMenuIds, so an item added to the menu needs a
 * matching case in the decoder.
 */
#include "editor/overlays/VisualizerContextMenu.h"

juce::PopupMenu buildVisualizerContextMenu (std::uint8_t gridStrength, std::uint8_t displayMode,
                                            juce::LookAndFeel* look)
{
    juce::PopupMenu grid;
    // The tick follows the stored value, so a grid strength outside 0 to 2 ticks no item.
    grid.addItem (VisualizerMenuIds::gridFaint, "Faint", true, gridStrength == 0);
    grid.addItem (VisualizerMenuIds::gridMedium, "Medium", true, gridStrength == 1);
    grid.addItem (VisualizerMenuIds::gridStrong, "Strong", true, gridStrength == 2);

    juce::PopupMenu mode;
    mode.addItem (VisualizerMenuIds::displaySegments, "Segments", true, displayMode == 0);
    mode.addItem (VisualizerMenuIds::displayScatter, "Scatter", true, displayMode == 1);

    juce::PopupMenu menu;
    menu.addSubMenu ("Grid Strength", grid, true);
    menu.addSubMenu ("Display Mode", mode, true);
    menu.setLookAndFeel (look);
    return menu;
}

VisualizerMenuChoice decodeVisualizerMenuResult (int result) noexcept
{
    using Target = VisualizerMenuChoice::Target;

    switch (result)
    {
        case VisualizerMenuIds::gridFaint:
            return {Target::gridStrength, 0};
        case VisualizerMenuIds::gridMedium:
            return {Target::gridStrength, 1};
        case VisualizerMenuIds::gridStrong:
            return {Target::gridStrength, 2};
        case VisualizerMenuIds::displaySegments:
            return {Target::displayMode, 0};
        case VisualizerMenuIds::displayScatter:
            return {Target::displayMode, 1};
        // A dismissed menu returns 0, which lands here with any other unlisted ID and gives the
        // default choice: target none, value 0.
        default:
            return {};
    }
}
