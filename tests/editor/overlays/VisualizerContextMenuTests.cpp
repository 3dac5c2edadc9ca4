/*
 * Checks that the visualizer context menu builder produces two enabled submenus, "Grid Strength"
 * and "Display Mode", with fixed item IDs and ticks only on the current settings. It also checks
 * that decoding a menu result turns exactly those IDs back into a setting change, while any other
 * result decodes to a value-initialised choice. itemsOf flattens one menu level into comparable
 * Items so that a whole submenu can be checked with one equality.
 */
#include "editor/overlays/VisualizerContextMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** An item of a menu as the user sees it. */
struct Item
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;

    bool operator== (const Item&) const = default;
};

// Reads only the top level of the menu given; submenus are not descended, so each submenu must be
// passed in itself.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({item.itemID, item.text, item.isEnabled, item.isTicked});
    }

    return items;
}

TEST (VisualizerContextMenu, TwoSubMenusWithTheCurrentSettingsTicked)
{
    struct Case
    {
        std::uint8_t grid, mode;
    };

    // Each case sets which items should carry ticks, e.g. Case{2, 0} expects only "Strong" and
    // "Segments" ticked.
    for (const auto c : {Case{0, 0}, Case{1, 1}, Case{2, 0}})
    {
        SCOPED_TRACE (juce::String (c.grid) + " " + juce::String (c.mode));
        const auto menu = buildVisualizerContextMenu (c.grid, c.mode);

        juce::PopupMenu::MenuItemIterator it (menu);
        std::vector<juce::String> subMenuNames;
        std::vector<std::vector<Item>> subMenus;

        while (it.next())
        {
            const auto& item = it.getItem();
            EXPECT_TRUE (item.isEnabled);
            // A fatal assertion returns from the whole test, so a top-level entry without a
            // submenu also skips the remaining cases.
            ASSERT_NE (item.subMenu, nullptr);
            subMenuNames.push_back (item.text);
            subMenus.push_back (itemsOf (*item.subMenu));
        }

        EXPECT_EQ (subMenuNames, (std::vector<juce::String>{"Grid Strength", "Display Mode"}));
        // Guards the indexing of both submenus below.
        ASSERT_EQ (subMenus.size(), 2u);
        EXPECT_EQ (subMenus[0], (std::vector<Item>{{101, "Faint", true, c.grid == 0},
                                                   {102, "Medium", true, c.grid == 1},
                                                   {103, "Strong", true, c.grid == 2}}));
        EXPECT_EQ (subMenus[1],
                   (std::vector<Item>{{201, "Segments", true, c.mode == 0}, {202, "Scatter", true, c.mode == 1}}));
    }
}

TEST (VisualizerContextMenu, OnlyTheFiveItemIdsChangeASetting)
{
    using Target = VisualizerMenuChoice::Target;
    // The neighbours 104 and 200, zero for no pick, and -1 must all decode to the empty choice
    // rather than to a setting.
    const std::vector<std::pair<int, VisualizerMenuChoice>> cases{
        {0, {}},
        {101, {Target::gridStrength, 0}},
        {102, {Target::gridStrength, 1}},
        {103, {Target::gridStrength, 2}},
        {104, {}},
        {200, {}},
        {201, {Target::displayMode, 0}},
        {202, {Target::displayMode, 1}},
        {-1, {}},
    };

    for (const auto& [result, expected] : cases)
        EXPECT_EQ (decodeVisualizerMenuResult (result), expected) << result;
}
} // namespace
