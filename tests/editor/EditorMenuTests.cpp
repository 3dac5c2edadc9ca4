/*
 * Tests the editor's two menus: the logo menu, which opens above the logo on hover and whose
 * entries open a dialog or launch a link, and the plot menu, which opens on a right click and
 * whose picks set grid strength (kept in the preferences under the temporary HOME) and display
 * mode (not kept). The fixture puts the editor in a desktop window at the origin, so mouse
 * positions set on the real pointer land on it. Plot menu windows are found among the desktop's
 * top-level components by the editor's popup look-and-feel. Items are pressed through their
 * accessibility actions rather than by clicks.
 */
#include "EditorFixture.h"
#include "MessagePump.h"
#include "overlays/OverlayTestSupport.h"
#include "update/LoopbackHttpServer.h"

#include "editor/settings/PluginPreferences.h"
#include "platform/SafeUrlOpener.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Access = PluginProcessorEditorTestAccess;
using tz_test::pumpFor;
using tz_test::pumpUntil;

namespace
{
/** An editor on the desktop at a known place, so that the real mouse position and injected clicks reach it. */
class EditorMenuTest : public tz_test::EditorTest
{
protected:
    // Menus and the desktop window go first because they refer to the editor, which the base
    // TearDown destroys. The launcher is emptied so that a lambda capturing one test's locals is
    // not left installed.
    void TearDown() override
    {
        tz_test::closeAllMenus();
        platform::setUrlLauncher ({});
        desktop.reset();
        tz_test::EditorTest::TearDown();
    }

    // Tests that rely on the real pointer position or on desktop popups use this instead of
    // openEditor.
    PluginProcessorEditor& openOnDesktop()
    {
        auto& e = openEditor();
        desktop = std::make_unique<tz_test::ScopedDesktopWindow> (e, juce::Point<int> (0, 0));
        return e;
    }

    // The centre is mapped to screen coordinates for the real pointer; the 30 ms pump gives hover
    // handling a chance to run.
    void moveMouseTo (juce::Component& c)
    {
        juce::Desktop::setMousePosition (c.localPointToGlobal (c.getLocalBounds().getCentre()));
        pumpFor (30);
    }

    // The target's centre is converted into editor coordinates, so the release, press, release
    // sequence is routed through the editor to whatever component sits under that point.
    void click (juce::Component& target)
    {
        const auto point = editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        tz_test::injectMouse (*editor, point, false);
        tz_test::injectMouse (*editor, point, true);
        tz_test::injectMouse (*editor, point, false);
    }

    // Events go straight to the peer, and the pointer is moved there first, so the menu opens at
    // the plot as a real right click would.
    void rightClickOnThePlot()
    {
        auto& plot = Access::visualizer (*editor);
        const auto point = plot.getBounds().getCentre().toFloat();
        juce::Desktop::setMousePosition (editor->localPointToGlobal (point.toInt()));
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        auto* peer = editor->getPeer();
        for (const auto mods : {juce::ModifierKeys(), right, juce::ModifierKeys()})
        {
            // The global modifiers are set as well as passed in, so code that reads the current
            // button state sees the right button held only during the press.
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, point, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }
    }

    /** The open windows of the plot menu, the top one first. */
    std::vector<juce::Component*> plotMenuWindows()
    {
        // Only visible windows painted with the editor's popup look count, so other desktop
        // windows such as the editor's own are left out.
        std::vector<juce::Component*> windows;
        auto& screen = juce::Desktop::getInstance();
        for (int i = 0; i < screen.getNumComponents(); ++i)
            if (auto* c = screen.getComponent (i);
                c != nullptr && c->isVisible() && &c->getLookAndFeel() == &Access::popupLook (*editor))
                windows.push_back (c);
        return windows;
    }

    /** The item of an open menu window with the given text, or null. */
    static juce::AccessibilityHandler* findItem (juce::Component& window, const juce::String& text)
    {
        // Only direct children are searched, and the first title match wins.
        for (auto* child : window.getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return handler;
        return nullptr;
    }

    /** Picks an item of a sub-menu of the open plot menu through the items' own press actions (as assistive
        technology does), so that other tests moving the shared pointer cannot change the pick. */
    void pick (const juce::String& subMenu, const juce::String& item)
    {
        // Exactly one window means the top menu is open and no sub-menu yet.
        ASSERT_TRUE (pumpUntil ([&] { return plotMenuWindows().size() == 1; }));
        auto* top = plotMenuWindows()[0];
        auto* subMenuItem = findItem (*top, subMenu);
        ASSERT_NE (subMenuItem, nullptr) << subMenu;
        ASSERT_TRUE (subMenuItem->getActions().invoke (juce::AccessibilityActionType::press));
        // The press opens the sub-menu as a second window; the pick fails if it does not appear.
        ASSERT_TRUE (pumpUntil ([&] { return plotMenuWindows().size() == 2; }));

        juce::AccessibilityHandler* entry = nullptr;
        // The sub-menu is taken as whichever window is not the top one, without relying on the
        // order of the list.
        for (auto* window : plotMenuWindows())
            if (window != top)
                entry = findItem (*window, item);
        ASSERT_NE (entry, nullptr) << item;
        ASSERT_TRUE (entry->getActions().invoke (juce::AccessibilityActionType::press));
    }

    // Reset before the editor whenever both go, since it holds the editor.
    std::unique_ptr<tz_test::ScopedDesktopWindow> desktop;
};

struct MenuEntry
{
    const char* id;
    const char* text;
};

// Listed top to bottom: the hover test expects entry i at y = 28 * i.
const MenuEntry menuEntries[] = {{"logoMenuArtist", "Set Artist Name..."},
                                 {"logoMenuTheme", "Display Settings..."},
                                 {"logoMenuUpdate", "Check for Updates..."},
                                 {"logoMenuManual", "Online Manual"}};

//==============================================================================
TEST_F (EditorMenuTest, HoveringTheLogoOpensTheMenuAboveItAndLeavingClosesItWithinOneTick)
{
    // Starting over the plot makes the move onto the logo a fresh enter.
    auto& e = openOnDesktop();
    auto& logo = Access::logo (e);
    moveMouseTo (Access::visualizer (e));
    moveMouseTo (logo);
    ASSERT_TRUE (pumpUntil ([&] { return Access::logoMenu (e) != nullptr; }));

    auto* menu = Access::logoMenu (e);
    EXPECT_EQ (menu->getParentComponent(), &e);
    EXPECT_TRUE (menu->isAlwaysOnTop());
    // Four entries of 28 px give 112 px, so a menu 170 wide sitting directly on top of the logo
    // starts at logo.getY() - 112.
    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (logo.getX(), logo.getY() - 112, 170, 112));
    for (int i = 0; i < 4; ++i)
    {
        auto* button = dynamic_cast<ui_core::TextButton*> (menu->findChildWithID (menuEntries[i].id));
        ASSERT_NE (button, nullptr) << menuEntries[i].id;
        EXPECT_EQ (button->getText(), menuEntries[i].text);
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 28 * i, 170, 28));
    }

    // Up into the menu it stays; over neither, the next tick closes it.
    moveMouseTo (*menu);
    // The tick is run by hand so each hover check happens at a known moment.
    e.timerCallback();
    ASSERT_EQ (Access::logoMenu (e), menu);
    moveMouseTo (Access::visualizer (e));
    e.timerCallback();
    EXPECT_EQ (Access::logoMenu (e), nullptr);

    // With the display settings open, hovering the logo opens nothing.
    e.showDisplaySettings();
    moveMouseTo (logo);
    // The pointer is already over the logo, so no new enter would arrive; the enter is sent
    // directly to test the display-settings guard.
    e.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, &logo, &logo, juce::Time::getCurrentTime(), {}, {}, 0, false));
    pumpFor (30);
    EXPECT_EQ (Access::logoMenu (e), nullptr);
    e.dismissDisplaySettings();
}

TEST_F (EditorMenuTest, EachEntryClosesTheMenuSafelyAndOpensItsDialog)
{
    // The update entry needs a reachable server; this one answers with a version so the overlay
    // gets a reply.
    tz_test::LoopbackHttpServer server (tz_test::LoopbackHttpServer::makeResponse ("200 OK", R"({"version":"1.1.6"})"));
    juce::StringArray launched;
    platform::setUrlLauncher (
        [&launched] (const juce::String& url)
        {
            launched.add (url);
            return true;
        });

    auto& e = openOnDesktop();
    // Connection timeout of 2000 ms; the third field is passed as 4000.
    Access::useUpdateServer (e, {juce::String (server.baseUrl()), 2000, 4000});

    const std::vector<std::pair<const char*, std::function<bool()>>> cases{
        {"logoMenuArtist",
         [&]
         {
             auto* overlay = Access::artistNameOverlay (e);
             return overlay != nullptr && overlay->getDialog().findChildWithID ("cancelBtn")->isVisible();
         }},
        {"logoMenuTheme", [&] { return Access::displaySettings (e) != nullptr; }},
        {"logoMenuUpdate", [&] { return Access::updateOverlay (e) != nullptr && server.requestCount() == 1; }},
        {"logoMenuManual", [&]
         { return launched == juce::StringArray ("https://www.quillmere.example/plugins/tessaline-zevev/manual/"); }},
    };

    for (const auto& [id, opened] : cases)
    {
        SCOPED_TRACE (id);
        e.showLogoMenu();
        // The safe pointer turns null when the panel is deleted, which lets the test tell a closed
        // panel from a deleted one.
        juce::Component::SafePointer<juce::Component> panel (Access::logoMenu (e));
        auto* entry = panel->findChildWithID (id);
        ASSERT_NE (entry, nullptr);
        click (*entry);

        // Closed at once, deleted only once the click is over.
        EXPECT_EQ (Access::logoMenu (e), nullptr);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getParentComponent(), nullptr);
        // Each case waits up to 10 s for its own sign: a visible cancel button, an open panel, one
        // server request, or one launched link.
        EXPECT_TRUE (pumpUntil (opened, 10000));
        pumpFor (20);
        EXPECT_EQ (panel, nullptr);

        // All three dismissals run after every case, so the next case starts with no dialog open.
        e.dismissArtistNameDialog();
        e.dismissDisplaySettings();
        e.dismissUpdateOverlay();
        pumpFor (20);
    }
}

//==============================================================================
TEST_F (EditorMenuTest, PlotMenuSetsGridStrengthWhichIsKeptAndDisplayModeWhichIsNot)
{
    {
        auto& e = openOnDesktop();
        rightClickOnThePlot();
        pick ("Grid Strength", "Medium");
        // The pick's result arrives asynchronously, hence the wait; index 1 is "Medium" and shows
        // as a graticule opacity of 3.0.
        ASSERT_TRUE (pumpUntil ([&] { return Access::gridStrength (e) == 1; }));
        EXPECT_EQ (Access::visualizer (e).getGraticuleOpacity(), 3.0f);
        EXPECT_EQ (loadGridStrength(), 1);

        rightClickOnThePlot();
        pick ("Display Mode", "Scatter");
        // "Scatter" is index 1 and switches the plot to dots.
        ASSERT_TRUE (pumpUntil ([&] { return Access::displayMode (e) == 1; }));
        EXPECT_TRUE (Access::visualizer (e).isDotMode());

        // A left click opens nothing.
        click (Access::visualizer (e));
        pumpFor (50);
        EXPECT_TRUE (plotMenuWindows().empty());
        // The desktop window holds the old editor, so it goes before openOnDesktop replaces that
        // editor.
        desktop.reset();
    }

    auto& reopened = openOnDesktop();
    // A new editor reads the saved grid strength back, while the display mode starts at 0 again.
    EXPECT_EQ (Access::gridStrength (reopened), 1);
    EXPECT_EQ (Access::displayMode (reopened), 0);
    EXPECT_FALSE (Access::visualizer (reopened).isDotMode());
}

TEST_F (EditorMenuTest, ClosingTheEditorClosesItsPlotMenuAndALateResultReachesNothing)
{
    // Open while the editor goes: the menu leaves with it, before the look it paints with.
    openOnDesktop();
    rightClickOnThePlot();
    ASSERT_TRUE (pumpUntil ([&] { return !plotMenuWindows().empty(); }));
    // Destroying the editor while its menu is open must close the menu at once, with nothing left
    // visible.
    editor.reset();
    EXPECT_FALSE (tz_test::anyMenuVisible());
    desktop.reset();
    pumpFor (100);

    // A pick whose result is still on its way when the editor goes.
    openOnDesktop();
    rightClickOnThePlot();
    // The pick is made, but the editor is gone before the pump that would deliver its result.
    pick ("Grid Strength", "Strong");
    desktop.reset();
    editor.reset();
    pumpFor (100);
    // Under the fresh HOME nothing had been saved, so 0 shows the late result was dropped.
    EXPECT_EQ (loadGridStrength(), 0);
}
} // namespace
