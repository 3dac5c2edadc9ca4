/*
 * Tests for ui_core::ComboBox and its ComboBoxPopupLookAndFeel. It covers the style values
 * computed from the theme, the colours picked for each state flag combination, how the popup look
 * receives the style, how the box's own or inherited look-and-feel is kept across showing the
 * popup, that the framework's internal label stays hidden, and that destroying the box or the
 * popup look closes a menu still open. ComboFixture builds a box with three items inside a parent,
 * and its destructor closes popups and menus through the tz_test helpers before the components are
 * torn down.
 */
#include "UiTextTestSupport.h"

#include "ui_core/text/ComboBox.h"
#include "ui_core/text/ComboBoxPopupLookAndFeel.h"
#include "ui_core/theme/Theme.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ui_core;

namespace
{
// Returns the first Label child, or nullptr when the box has none.
juce::Label* findLabel (juce::Component& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Checks five ways the label could show or take input: visibility, alpha, clicks on itself, clicks
// on its children and text colour; when labels the failure.
void expectLabelHidden (juce::Component& box, const char* when)
{
    auto* label = findLabel (box);
    ASSERT_NE (label, nullptr) << when;
    EXPECT_FALSE (label->isVisible()) << when;
    EXPECT_EQ (label->getAlpha(), 0.0f) << when;
    bool self = true, children = true;
    label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self) << when;
    EXPECT_FALSE (children) << when;
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getAlpha(), 0) << when;
}

/** A combo box with three items inside a parent, ready to open its menu. */
struct ComboFixture
{
    ComboFixture()
    {
        parent.setSize (200, 60);
        // The box must have a parent for the tests of inherited look-and-feel.
        parent.addAndMakeVisible (box);
        box.setBounds (10, 10, 150, 32);
        box.addItem ("One", 1);
        box.addItem ("Two", 2);
        box.addItem ("Three", 3);
        // Selects "Two" without a change callback; the label test later checks it as the text.
        box.setSelectedId (2, juce::dontSendNotification);
    }

    // Closes any open menu and detaches the looks before the members are destroyed.
    ~ComboFixture()
    {
        box.hidePopup();
        tz_test::closeAllMenus();
        parent.setLookAndFeel (nullptr);
        box.setLookAndFeel (nullptr);
    }

    // Declared before parent and box, so, as members are destroyed in reverse order, the looks
    // outlive the components that use them.
    juce::LookAndFeel_V4 parentLook, otherLook, ownLook;
    juce::Component parent;
    ComboBox box{"combo"};
};
} // namespace

TEST (ComboBoxStyle, ChevronWidthFollowsTheHeight)
{
    // The themed box is 32 high with a 12 pixel chevron.
    EXPECT_EQ (makeThemedComboBoxStyle().height, 32);
    EXPECT_EQ (makeThemedComboBoxStyle().chevronWidth, 12);

    struct Case
    {
        int height;
        int chevronWidth;
    };

    // 12 is the smallest width, kept for every height up to 34, including 0; above that the
    // chevron grows, to 13 at 36, 14 at 40 and 21 at 60.
    const Case cases[] = {{32, 12}, {34, 12}, {36, 13}, {40, 14}, {20, 12}, {0, 12}, {60, 21}};

    for (const auto& c : cases)
        EXPECT_EQ (getComboBoxChevronWidth (c.height), c.chevronWidth) << c.height;
}

TEST (ComboBoxStyle, ThemedPopupIsDerivedFromTheBox)
{
    const auto style = makeThemedComboBoxStyle();
    EXPECT_EQ (style.popup.font, style.font);
    EXPECT_EQ (style.popup.backgroundColour, Theme::colours()[4]);
    EXPECT_EQ (style.popup.highlightedBackgroundColour,
               Theme::surfaceColours()[0].withAlpha (static_cast<juce::uint8> (153))); // hover alpha 0.6
    EXPECT_EQ (style.outlineDisabledColour.getAlpha(), 0x66);
    // 0.2 of 255 is 51, the alpha expected for the disabled fill below.
    EXPECT_FLOAT_EQ (style.backgroundDisabledAlpha, 0.2f);
}

TEST (ComboBoxColours, DisabledWinsWhateverTheMouseDoes)
{
    auto s = makeThemedComboBoxStyle();
    s.backgroundDisabledColour = juce::Colour (0xff102030);
    s.textDisabledColour = juce::Colour (0xff405060);

    for (const bool down : {false, true})
    {
        for (const bool hover : {false, true})
        {
            // Only the first flag stays set while the second and third run through all four
            // combinations, and the expected colours never change.
            const auto colours = ComboBox::getStateColours (s, {true, down, hover, false, false});
            EXPECT_EQ (colours.fill, juce::Colour (0xff102030).withAlpha (static_cast<juce::uint8> (51)));
            // 102 of 255 is 0.4 of the disabled text colour's full alpha.
            EXPECT_EQ (colours.text, juce::Colour (0xff405060).withAlpha (static_cast<juce::uint8> (102)));
            EXPECT_EQ (colours.outline, s.outlineDisabledColour);
            EXPECT_EQ (colours.chevron, s.chevronDisabledColour);
        }
    }

    const auto open = ComboBox::getStateColours (s, {false, true, true, true, false});
    EXPECT_EQ (open.text, s.textDownColour);
    EXPECT_EQ (open.chevron, s.chevronDownColour);
    EXPECT_EQ (open.outline, s.outlineFocusedColour); // a focused box keeps its focus outline
    // With the first and fifth flags set, the placeholder colour keeps 40% of its own alpha, so
    // 255 would become 102.
    EXPECT_EQ (ComboBox::getStateColours (s, {true, false, false, false, true}).text,
               s.placeholderColour.withAlpha (
                   static_cast<juce::uint8> (juce::roundToInt (s.placeholderColour.getAlpha() * 0.4f))));
}

TEST (ComboBoxStyle, EqualStyleLeavesThePopupLookAlone)
{
    ComboBox box ("combo");
    const auto style = makeThemedComboBoxStyle();
    box.setStyle (style);
    auto& look = box.getPopupLookAndFeel();
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), style.popup.backgroundColour);

    look.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::orange);
    // Setting an equal style again leaves the popup look alone, so the colour written straight
    // onto it survives.
    box.setStyle (style);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colours::orange);
}

TEST (ComboBoxPopup, OpenBoxPaintsDownAndMenuUsesThePopupLook)
{
    ComboFixture f;
    f.box.setStyle (makeThemedComboBoxStyle());
    // Puts the parent on the desktop so the popup can open a menu window, found afterwards by the
    // look it is drawn with.
    tz_test::ScopedDesktopWindow window (f.parent);
    f.box.showPopup();

    EXPECT_TRUE (f.box.isPopupActive());
    EXPECT_NE (tz_test::findOpenMenuWindow (f.box.getPopupLookAndFeel()), nullptr);
    EXPECT_EQ (f.box.getPopupLookAndFeel().getPopupMenuFont(), makeThemedComboBoxStyle().font);
}

TEST (ComboBoxPopup, AnInheritedLookStaysInheritedAfterThePopup)
{
    ComboFixture f;
    f.parent.setLookAndFeel (&f.parentLook);
    // The box has no look of its own, so it resolves to its parent's.
    ASSERT_EQ (&f.box.getLookAndFeel(), &f.parentLook);

    f.box.showPopup();
    EXPECT_EQ (&f.box.getLookAndFeel(), &f.parentLook);

    // The box still follows its parent: the ancestor's look was not pinned on the box.
    f.parent.setLookAndFeel (&f.otherLook);
    EXPECT_EQ (&f.box.getLookAndFeel(), &f.otherLook);
}

TEST (ComboBoxPopup, AnOwnLookIsPutBackAfterThePopup)
{
    ComboFixture f;
    f.parent.setLookAndFeel (&f.parentLook);
    f.box.setLookAndFeel (&f.ownLook);

    f.box.showPopup();
    EXPECT_EQ (&f.box.getLookAndFeel(), &f.ownLook);

    // A look set on the box itself is not replaced when the parent's changes.
    f.parent.setLookAndFeel (&f.otherLook);
    EXPECT_EQ (&f.box.getLookAndFeel(), &f.ownLook);
}

TEST (ComboBoxLabel, TheRecreatedInternalLabelIsHiddenEveryTime)
{
    ComboFixture f;
    expectLabelHidden (f.box, "after construction");

    // Each look-and-feel change makes the framework replace its label; a cached pointer would dangle.
    juce::LookAndFeel* looks[] = {&f.ownLook, &f.otherLook, nullptr};

    for (auto* look : looks)
    {
        // SafePointer turns null when its label is deleted, which shows whether the framework
        // replaced it.
        const juce::Component::SafePointer<juce::Label> before (findLabel (f.box));
        f.box.setLookAndFeel (look);
        EXPECT_EQ (before.getComponent(), nullptr); // the old label is gone
        expectLabelHidden (f.box, "after a look-and-feel change");

        juce::Image canvas (juce::Image::ARGB, 150, 32, true);
        juce::Graphics g (canvas);
        // Painting with the new label must still show the selected item's text.
        f.box.paintEntireComponent (g, true);
        EXPECT_EQ (f.box.getText(), "Two");
    }

    f.box.showPopup();
    expectLabelHidden (f.box, "after showing the popup");
}

TEST (ComboBoxPopup, DestroyingTheBoxClosesItsMenuFirst)
{
    auto parent = std::make_unique<juce::Component>();
    parent->setSize (200, 60);
    auto box = std::make_unique<ComboBox> ("combo");
    parent->addAndMakeVisible (*box);
    box->setBounds (10, 10, 150, 32);
    box->addItem ("One", 1);
    tz_test::ScopedDesktopWindow window (*parent);

    box->showPopup();
    ASSERT_NE (tz_test::findOpenMenuWindow (box->getPopupLookAndFeel()), nullptr);

    // Destroying the box while its menu is open must leave no menu visible; closeAllMenus
    // afterwards tidies up if it did not.
    box.reset();
    EXPECT_FALSE (tz_test::anyMenuVisible());
    tz_test::closeAllMenus();
}

TEST (ComboBoxPopupLook, DestroyingTheLookClosesTheMenuDrawnWithIt)
{
    juce::Component target;
    target.setSize (100, 30);
    tz_test::ScopedDesktopWindow window (target);
    auto look = std::make_unique<ComboBoxPopupLookAndFeel>();

    juce::PopupMenu menu;
    menu.addItem (1, "Item");
    menu.setLookAndFeel (look.get());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
    ASSERT_NE (tz_test::findOpenMenuWindow (*look), nullptr);
    // The look reports the menu open while a menu drawn with it is showing.
    EXPECT_TRUE (look->hasOpenMenu());

    // Destroying the look must close that menu, since it is still drawing with the look.
    look.reset();
    EXPECT_FALSE (tz_test::anyMenuVisible());
    tz_test::closeAllMenus();
}

TEST (ComboBoxPopupLook, SetPopupStyleSetsTheFourMenuColours)
{
    ComboBoxPopupLookAndFeel look;
    PopupStyle style;
    style.backgroundColour = juce::Colour (0xff010203);
    style.textColour = juce::Colour (0xff040506);
    style.highlightedTextColour = juce::Colour (0xff070809);
    style.highlightedBackgroundColour = juce::Colour (0x800a0b0c);
    style.font = style.font.withHeight (20.0f);
    // Sets the four menu colours and the menu font from the style.
    look.setPopupStyle (style);

    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), style.backgroundColour);
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), style.textColour);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), style.highlightedTextColour);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), style.highlightedBackgroundColour);
    EXPECT_EQ (look.getPopupMenuFont(), style.font);
}
