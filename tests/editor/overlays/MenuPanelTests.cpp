/*
 * Tests the four-button menu panel: its size and how the buttons stack, and what a click does. The
 * click must call onClose before the entry's action. The owner's close handler hands the panel to
 * detachAndDeleteLater, which must take it off the host at once but delete it only on a later
 * message.
 */
#include "editor/overlays/DetachAndDeleteLater.h"
#include "editor/overlays/MenuPanel.h"

#include "OverlayTestSupport.h"

#include <array>
#include <vector>

namespace
{
// One menu row: the button's component id, its text, its y offset and a member pointer to the hook
// it should run.
struct Entry
{
    const char* id;
    const char* text;
    int y;
    std::function<void()> MenuPanel::*action;
};

// Rows are 28 px apart, so four rows give the panel's 112 px height.
const std::array<Entry, 4> entries{{
    {"logoMenuArtist", "Set Artist Name...", 0, &MenuPanel::onSetArtistName},
    {"logoMenuTheme", "Display Settings...", 28, &MenuPanel::onDisplaySettings},
    {"logoMenuUpdate", "Check for Updates...", 56, &MenuPanel::onCheckForUpdates},
    {"logoMenuManual", "Online Manual", 84, &MenuPanel::onOnlineManual},
}};

TEST (MenuPanelTest, FourButtonsStackedWithoutGaps)
{
    MenuPanel panel;
    EXPECT_EQ (panel.getWidth(), 170);
    EXPECT_EQ (panel.getHeight(), 112);
    EXPECT_EQ (panel.getNumChildComponents(), 4);

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.id);
        auto* button = dynamic_cast<ui_core::TextButton*> (panel.findChildWithID (entry.id));
        ASSERT_NE (button, nullptr);
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getText(), entry.text);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, entry.y, 170, 28));
    }
}

// The owner closes the menu from inside the clicked button's handler, which then still runs the button's
// action from the panel: a panel deleted at once would be used after it was freed.
TEST (MenuPanelTest, AClickClosesThePanelFirstAndDeletesItOnlyAfterTheHandler)
{
    tz_test::OverlayHostWindow host (400, 300);

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.id);
        auto menu = std::make_unique<MenuPanel>();
        juce::Component::SafePointer<juce::Component> safeMenu (menu.get());
        std::vector<juce::String> calls;

        menu->onClose = [&]
        {
            calls.push_back ("close");
            // Moving out of `menu` leaves it null, and the action handlers check that.
            detachAndDeleteLater (std::move (menu));
        };

        for (const auto& other : entries)
            (*menu).*(other.action) = [&, id = juce::String (other.id)]
            {
                calls.push_back (id);
                EXPECT_EQ (menu, nullptr);
                // Off the host at once, but alive until the posted call.
                auto* alive = safeMenu.getComponent();
                EXPECT_TRUE (alive != nullptr && alive->getParentComponent() == nullptr);
            };

        menu->setAlwaysOnTop (true);
        host.addAndMakeVisible (*menu);
        menu->setTopLeftPosition (20, 100);
        host.clickOn (*menu->findChildWithID (entry.id));

        EXPECT_EQ (calls, (std::vector<juce::String>{"close", entry.id}));
        // The SafePointer becomes null only when the panel is deleted, which must happen within
        // the pumped messages after the handler.
        EXPECT_TRUE (tz_test::pumpUntil ([&] { return safeMenu == nullptr; }));
    }
}
} // namespace
