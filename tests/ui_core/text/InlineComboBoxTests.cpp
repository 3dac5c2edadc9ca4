#include "UiTextTestSupport.h"

#include "ui_core/text/InlineComboBox.h"
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

using namespace ui_core;

namespace
{
/** Opens up the box's menu building for inspection. */
struct TestableInlineComboBox : InlineComboBox
{
    using InlineComboBox::createPopupMenu;
    using InlineComboBox::InlineComboBox;
    using InlineComboBox::showPopupMenu;
};

struct Entry
{
    juce::String text;
    int id = 0;
    bool separator = false;
    bool ticked = false;
};

std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({item.text, item.itemID, item.isSeparator, item.isTicked});
    }

    return entries;
}

/** Runs the action of the menu entry with the given id, as the menu does once it has closed. */
void pick (TestableInlineComboBox& box, int id)
{
    const auto menu = box.createPopupMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().itemID == id && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return;
        }
    }

    FAIL() << "no entry with id " << id;
}

/** A box with two sizes, a separator and an action entry with its own tick. */
struct InlineFixture
{
    InlineFixture()
    {
        box.addItem ("16k", 1, {});
        box.addItem ("32k samples", 2, "32k");
        box.addSeparator();
        box.addActionItem ("Follow host", 10, [this] { return followHost; });
        box.selectedId = 2;
        box.onChange = [this] (int id) { changes.push_back (id); };
    }

    TestableInlineComboBox box{"Size"};
    bool followHost = true;
    std::vector<int> changes;
};
} // namespace

TEST (InlineComboBoxMenu, ContentsItemsSeparatorsTicksAndShortTexts)
{
    InlineFixture f;
    EXPECT_EQ (f.box.getValueText(), "32k");

    const auto entries = entriesOf (f.box.createPopupMenu());
    ASSERT_EQ (entries.size(), 4u);

    const Entry expected[] = {
        {"16k", 1, false, false},
        {"32k samples", 2, false, true},
        {"", 0, true, false},
        {"Follow host", 10, false, true},
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].separator, expected[i].separator) << i;

        if (expected[i].separator)
            continue;

        EXPECT_EQ (entries[i].text, expected[i].text) << i;
        EXPECT_EQ (entries[i].id, expected[i].id) << i;
        EXPECT_EQ (entries[i].ticked, expected[i].ticked) << i;
    }

    f.followHost = false;
    EXPECT_FALSE (entriesOf (f.box.createPopupMenu())[3].ticked);
}

TEST (InlineComboBoxMenu, ValueLineShowsOnlyPlainSelectedItems)
{
    InlineFixture f;
    f.box.selectedId = 1;
    EXPECT_EQ (f.box.getValueText(), "16k");
    f.box.selectedId = 10; // an action entry is never the value
    EXPECT_TRUE (f.box.getValueText().isEmpty());
    f.box.selectedId = 7;
    EXPECT_TRUE (f.box.getValueText().isEmpty());
}

TEST (InlineComboBoxMenu, SelectionThroughTheMenuActions)
{
    InlineFixture f;
    f.box.setSize (100, 40);
    auto& spy = tz_test::RepaintSpy::attach (f.box);

    spy.count = 0;
    pick (f.box, 1);
    EXPECT_EQ (f.box.selectedId, 1);
    EXPECT_EQ (f.changes, std::vector<int> ({1}));
    EXPECT_GT (spy.count, 0);

    // The selected entry again: reported, but no selection change to repaint.
    spy.count = 0;
    pick (f.box, 1);
    EXPECT_EQ (f.changes, std::vector<int> ({1, 1}));
    EXPECT_EQ (spy.count, 0);

    // An action entry reports its id and leaves the selection alone.
    pick (f.box, 10);
    EXPECT_EQ (f.box.selectedId, 1);
    EXPECT_EQ (f.changes, std::vector<int> ({1, 1, 10}));

    // Without a hook a pick still selects.
    f.box.onChange = nullptr;
    pick (f.box, 2);
    EXPECT_EQ (f.box.selectedId, 2);
}

TEST (InlineComboBoxMenu, KeyboardPickInTheOpenMenuSelects)
{
    InlineFixture f;
    f.box.setSize (120, 40);
    tz_test::ScopedDesktopWindow window (f.box);
    f.box.showPopupMenu();

    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE (tz_test::pumpUntil (
        [&]
        {
            menuWindow = tz_test::findOpenMenuWindow (f.box.getPopupLookAndFeel());
            return menuWindow != nullptr;
        }));
    EXPECT_GE (menuWindow->getWidth(), 120);

    // The first entry, then Return: its action runs on the message thread after the menu has closed.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !f.changes.empty(); }));
    EXPECT_EQ (f.box.selectedId, 1);
    EXPECT_EQ (f.changes, std::vector<int> ({1}));
    tz_test::closeAllMenus();
}

TEST (InlineComboBoxMenu, ActionAfterTheBoxIsGoneDoesNothing)
{
    auto changes = std::make_shared<int> (0);
    auto box = std::make_unique<TestableInlineComboBox> ("Size");
    box->addItem ("16k", 1, {});
    box->onChange = [changes] (int) { ++*changes; };
    box->setSize (120, 40);
    tz_test::ScopedDesktopWindow window (*box);
    box->showPopupMenu();

    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE (tz_test::pumpUntil (
        [&]
        {
            menuWindow = tz_test::findOpenMenuWindow (box->getPopupLookAndFeel());
            return menuWindow != nullptr;
        }));

    // The pick posts the entry's action; the box is deleted before it runs.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    box.reset();
    tz_test::pumpFor (50);
    EXPECT_EQ (*changes, 0);

    tz_test::closeAllMenus();
}

TEST (InlineComboBoxMenu, ActionOfABuiltMenuLeavesTheGoneBoxsMemoryAlone)
{
    // The box lives in storage that is poisoned after its destruction: an action that still reached it would
    // write its selection there (or crash on the poisoned members).
    constexpr std::byte poison{0xa5};
    alignas (TestableInlineComboBox) std::byte storage[sizeof (TestableInlineComboBox)];
    auto* box = new (storage) TestableInlineComboBox ("Size");
    box->addItem ("16k", 1, {});
    const auto menu = box->createPopupMenu();
    box->~TestableInlineComboBox();
    std::fill (std::begin (storage), std::end (storage), poison);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        it.getItem().action();

    EXPECT_TRUE (std::all_of (std::begin (storage), std::end (storage), [=] (std::byte b) { return b == poison; }));
}

TEST (InlineComboBoxMenu, DestroyingTheBoxClosesItsOpenMenu)
{
    auto box = std::make_unique<TestableInlineComboBox> ("Size");
    box->addItem ("16k", 1, {});
    box->setSize (120, 40);
    tz_test::ScopedDesktopWindow window (*box);
    box->showPopupMenu();
    ASSERT_TRUE (
        tz_test::pumpUntil ([&] { return tz_test::findOpenMenuWindow (box->getPopupLookAndFeel()) != nullptr; }));

    box.reset();
    EXPECT_FALSE (tz_test::anyMenuVisible());
    tz_test::closeAllMenus();
}

TEST (InlineComboBoxMouse, HoverLookAndClicksFollowEnablement)
{
    juce::Component parent;
    parent.setSize (140, 60);
    TestableInlineComboBox box ("Size");
    box.addItem ("16k", 1, {});
    box.selectedId = 1;
    parent.addAndMakeVisible (box);
    box.setBounds (10, 10, 100, 40);
    tz_test::ScopedDesktopWindow window (parent);

    const auto pixelAtCorner = [&]
    {
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        box.paintEntireComponent (g, true);
        return image.getPixelAt (50, 3);
    };

    // The default style draws no resting background; hovered, its fill has alpha byte 13 (0.05).
    EXPECT_EQ (pixelAtCorner().getAlpha(), 0);
    tz_test::injectMouse (parent, {60.0f, 30.0f}, false);
    EXPECT_EQ (pixelAtCorner().getAlpha(), 13);

    auto style = InlineComboBox::Style();
    style.hoverBackgroundColour = juce::Colours::red;
    style.hoverBackgroundAlpha = 1.0f;
    box.setStyle (style);
    EXPECT_EQ (pixelAtCorner().getRed(), 255);

    parent.setEnabled (false);
    EXPECT_EQ (pixelAtCorner().getAlpha(), 0);

    // Whether a click opened a menu is asked at once: the framework closes a menu again by itself when another
    // program holds the keyboard focus (as other test programs on the same display may).
    tz_test::injectMouse (parent, {60.0f, 30.0f}, true);
    EXPECT_FALSE (box.getPopupLookAndFeel().hasOpenMenu());
    tz_test::injectMouse (parent, {60.0f, 30.0f}, false);
    tz_test::pumpFor (30);
    EXPECT_FALSE (box.getPopupLookAndFeel().hasOpenMenu());

    parent.setEnabled (true);
    tz_test::injectMouse (parent, {60.0f, 30.0f}, true);
    EXPECT_TRUE (box.getPopupLookAndFeel().hasOpenMenu());
    tz_test::injectMouse (parent, {60.0f, 30.0f}, false);
    tz_test::closeAllMenus();
}

TEST (InlineComboBoxStyle, ThemedStyleAndDefaultHoverAlphas)
{
    const auto themed = makeInlineComboBoxStyle();
    EXPECT_EQ (themed.insetY, 2);
    EXPECT_FLOAT_EQ (themed.cornerRadius, 6.0f);
    EXPECT_EQ (themed.popup.font, themed.valueFont);
    EXPECT_EQ (themed.popup.highlightedBackgroundColour.getAlpha(), 153);

    InlineComboBox box ("x");
    EXPECT_EQ (box.getWidth(), 100);
    EXPECT_EQ (box.getHeight(), 40);
}
