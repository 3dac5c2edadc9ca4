/*
 * Tests the artist-name card opened over a host window: where its parts sit in its two modes, what
 * each way of closing it leaves in the artist settings, and which typed or pasted characters its
 * name field keeps. The fixture opens the card with a closing callable that counts calls, hands
 * the holder to detachAndDeleteLater and records whether the card was already off the host while
 * its own handler still ran. Each test opens the card, acts through host clicks or field key
 * presses, then pumps messages until the SafePointer empties, which shows that the posted deletion
 * really ran.
 */
#include "editor/overlays/ArtistNameDialogOverlay.h"
#include "editor/overlays/DetachAndDeleteLater.h"
#include "engine/files/ArtistSettingsStore.h"

#include "ArtistNameCases.h"
#include "TempHome.h"
#include "OverlayTestSupport.h"

#include <functional>
#include <vector>

namespace
{
/** A card opened over a host window the way the editor opens it: the closing callable detaches the holder
    and leaves its deletion to a posted call. */
class ArtistNameDialogTest : public tz_test::TempHomeTest
{
protected:
    // The callable moves overlay out of the fixture, so after a close overlay is null while
    // safeOverlay keeps watching the same component until it is actually deleted.
    void open (bool forSaving)
    {
        overlay = openArtistNameDialog (host.plainChild, forSaving,
                                        [this]
                                        {
                                            ++closeCount;
                                            // A moved-from unique_ptr is null, and deletion is
                                            // only posted, so the check below expects overlay
                                            // null, safeOverlay still set and no parent.
                                            detachAndDeleteLater (std::move (overlay));
                                            // Still running inside the card's own handler: its holder is off
                                            // the host but alive.
                                            detachedWhileClosing = overlay == nullptr && safeOverlay != nullptr &&
                                                                   safeOverlay->getParentComponent() == nullptr;
                                        });
        // Set after the holder is stored; the SafePointer turns null on deletion, which pumpUntil
        // waits for.
        safeOverlay = overlay.get();
    }

    // Dereferences overlay, so it is only usable between open and close.
    ArtistNameDialog& dialog() { return overlay->getDialog(); }

    // The id must name an existing child of the dialog; the result is not checked.
    juce::Component& child (const juce::String& id) { return *dialog().findChildWithID (id); }

    // A 460 by 260 host centres the 380 by 175 card at (40, 42): (460 - 380) / 2 = 40 and (260 -
    // 175) / 2 = 42.5, truncated to 42.
    tz_test::OverlayHostWindow host{460, 260};
    std::unique_ptr<ArtistNameDialogOverlay> overlay;
    juce::Component::SafePointer<juce::Component> safeOverlay;
    int closeCount = 0;
    bool detachedWhileClosing = false;
};

// One button's id, label and bounds in dialog coordinates.
struct ExpectedButton
{
    const char* id;
    const char* text;
    juce::Rectangle<int> bounds;
};

TEST_F (ArtistNameDialogTest, BothModesShowTheirButtonsAtTheirPlaces)
{
    // Buttons run right to left with 4-pixel gaps: Save spans 286 to 356 (the editor's right edge,
    // 24 + 332), Skip 212 to 282, Don't Ask Again 68 to 208.
    const std::vector<ExpectedButton> forSaving{{"saveBtn", "Save", {286, 123, 70, 28}},
                                                {"skipBtn", "Skip", {212, 123, 70, 28}},
                                                {"dnaBtn", "Don't Ask Again", {68, 123, 140, 28}}};
    // From the menu, Cancel is 80 wide, so it spans 202 to 282 and ends 4 pixels before Save.
    const std::vector<ExpectedButton> fromMenu{{"saveBtn", "Save", {286, 123, 70, 28}},
                                               {"cancelBtn", "Cancel", {202, 123, 80, 28}}};

    for (const auto saving : {false, true})
    {
        SCOPED_TRACE (saving ? "for saving" : "from the menu");
        open (saving);

        EXPECT_EQ (overlay->getParentComponent(), &host);
        // The last child is the topmost, so the card sits above every other child of the host.
        EXPECT_EQ (host.getChildComponent (host.getNumChildComponents() - 1), overlay.get());
        EXPECT_TRUE (overlay->isAlwaysOnTop());
        EXPECT_TRUE (overlay->isVisible());
        EXPECT_EQ (overlay->getBounds(), host.getLocalBounds());
        EXPECT_EQ (dialog().getBounds(), juce::Rectangle<int> (40, 42, 380, 175));

        EXPECT_EQ (dialog().getTitle(), "Set Artist Name");
        EXPECT_EQ (dialog().getMessage(), "Enter your artist name to embed in preset files.");
        EXPECT_EQ (child ("artistNameEditor").getBounds(), juce::Rectangle<int> (24, 87, 332, 28));
        EXPECT_TRUE (child ("artistNameEditor").hasKeyboardFocus (false));

        const auto& expected = saving ? forSaving : fromMenu;
        int visibleButtons = 0;

        // All four ids are counted so that a mode showing a button it should hide fails the count.
        for (const auto* id : {"saveBtn", "cancelBtn", "dnaBtn", "skipBtn"})
            visibleButtons += child (id).isVisible() ? 1 : 0;

        EXPECT_EQ (visibleButtons, static_cast<int> (expected.size()));

        for (const auto& button : expected)
        {
            SCOPED_TRACE (button.id);
            auto* textButton = dynamic_cast<ui_core::TextButton*> (&child (button.id));
            ASSERT_NE (textButton, nullptr);
            EXPECT_TRUE (textButton->isVisible());
            EXPECT_EQ (textButton->getText(), button.text);
            EXPECT_EQ (textButton->getTooltip(), button.text);
            EXPECT_EQ (textButton->getBounds(), button.bounds);
        }

        // Deletes the card directly without running the closing callable, so the next mode opens
        // on a fresh card.
        overlay.reset();
    }
}

/** One way out of the card and what it leaves in the artist settings. */
struct WayOut
{
    // Used only by SCOPED_TRACE to name the row.
    const char* name;
    bool forSaving;
    const char* typed;
    // Performs the way out against the host and the open dialog.
    std::function<void (tz_test::OverlayHostWindow&, ArtistNameDialog&)> act;
    // The name expected in the settings afterwards.
    const char* storedName;
    bool doNotAskAgain;
};

void clickButton (tz_test::OverlayHostWindow& host, ArtistNameDialog& dialog, const char* id)
{
    host.clickOn (*dialog.findChildWithID (id));
}

TEST_F (ArtistNameDialogTest, EveryWayOutStoresWhatItStandsForAndClosesSafely)
{
    const auto save = [] (auto& h, auto& d) { clickButton (h, d, "saveBtn"); };
    // Key codes 13 and 27 are Return and Escape, sent straight to the field.
    const auto pressReturn = [] (auto&, auto& d) { d.getNameEditor().keyPressed (juce::KeyPress (13)); };
    const auto pressEscape = [] (auto&, auto& d) { d.getNameEditor().keyPressed (juce::KeyPress (27)); };
    // (20, 20) lies in the host but outside the card, which starts at (40, 42).
    const auto pressBeside = [] (auto& h, auto&) { h.click ({20, 20}); };

    // The first row stores three spaces as typed; an empty name on Save leaves "Stored" in place,
    // just as every dismissal does.
    const std::vector<WayOut> ways{
        {"Save stores the untrimmed name", false, "   ", save, "   ", false},
        {"Return acts as Save", true, " Ada Lovelace ", pressReturn, " Ada Lovelace ", false},
        {"Save with an empty name keeps the stored one", true, "", save, "Stored", false},
        {"Cancel", false, "Other", [] (auto& h, auto& d) { clickButton (h, d, "cancelBtn"); }, "Stored", false},
        {"Skip", true, "Other", [] (auto& h, auto& d) { clickButton (h, d, "skipBtn"); }, "Stored", false},
        {"Escape", true, "Other", pressEscape, "Stored", false},
        {"press beside the card", false, "Other", pressBeside, "Stored", false},
        {"Don't Ask Again", true, "Other", [] (auto& h, auto& d) { clickButton (h, d, "dnaBtn"); }, "Stored", true},
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // Each row starts from a removed settings file holding only "Stored", so a Don't Ask Again
        // flag from an earlier row cannot carry over.
        ASSERT_TRUE (openArtistSettings()->getFile().deleteFile());
        setArtistName ("Stored");
        closeCount = 0;
        detachedWhileClosing = false;

        open (way.forSaving);
        EXPECT_EQ (dialog().getNameEditor().getText(), "Stored");
        dialog().getNameEditor().setText (way.typed, false);
        way.act (host, dialog());

        EXPECT_EQ (closeCount, 1);
        EXPECT_TRUE (detachedWhileClosing);
        EXPECT_EQ (overlay, nullptr);
        // Passes once the posted deletion has run and the SafePointer reads null.
        EXPECT_TRUE (tz_test::pumpUntil ([this] { return safeOverlay == nullptr; }));
        EXPECT_EQ (getArtistName(), juce::String (way.storedName));
        EXPECT_EQ (getDoNotAskAgain(), way.doNotAskAgain);
    }
}

TEST_F (ArtistNameDialogTest, TheFieldShowsTheStoredNameAsEnteredAndSaveKeepsIt)
{
    // Every stored name must appear in the field unchanged and survive a Save.
    for (const auto& name : tz_test::artistNameCases())
    {
        SCOPED_TRACE (name);
        setArtistName (name);

        open (false);
        EXPECT_EQ (dialog().getNameEditor().getText(), name);
        host.clickOn (child ("saveBtn"));

        EXPECT_EQ (closeCount, 1);
        EXPECT_EQ (getArtistName(), name);
        EXPECT_TRUE (tz_test::pumpUntil ([this] { return safeOverlay == nullptr; }));
        closeCount = 0;
    }
}

TEST_F (ArtistNameDialogTest, APressOnTheCardItselfKeepsItOpen)
{
    open (false);
    // Both points are converted from the card's coordinates to the host's: one near its corner,
    // one inside its body.
    host.click (host.getLocalPoint (&dialog(), juce::Point<int> (10, 10)));
    host.click (host.getLocalPoint (&dialog(), juce::Point<int> (190, 60)));
    EXPECT_EQ (closeCount, 0);
    EXPECT_EQ (overlay->getParentComponent(), &host);
}
// The settings file holds only characters that XML allows: the field keeps out every other one as it is typed or
// pasted, so the name that Save confirms is the name stored (the file refuses a name with one and keeps the old).
TEST_F (ArtistNameDialogTest, TheFieldKeepsOutCharactersTheFileCannotHoldSoTheConfirmedNameIsStored)
{
    // Builds a one-character string from a code point.
    const auto c = [] (juce::juce_wchar character) { return juce::String::charToString (character); };
    const struct
    {
        const char* what;
        juce::String typed;
        juce::String pasted;
        juce::String expected;
    } cases[] = {
        {"typed non-characters", "Ada" + c (0xfffe) + " Lovelace" + c (0xffff), {}, "Ada Lovelace"},
        {"pasted control characters and non-characters", "Bj",
         juce::String::fromUTF8 ("\x01\xc3\xb6rk\x1b[0m") + c (0xffff) + c (0xd800) + c (0x0b) + "\t!" + c (0x1f),
         juce::String::fromUTF8 ("Bj\xc3\xb6rk[0m\t!")},
        {"characters XML allows at the edges",
         {},
         c (0x7f) + c (0x85) + c (0xfffd) + c (0x10fffd) + c (0xe000),
         c (0x7f) + c (0x85) + c (0xfffd) + c (0x10fffd) + c (0xe000)},
        {"nothing left to store", {}, c (0x01) + c (0xfffe), {}},
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.what);
        setArtistName ("Stored");
        open (false);
        auto& field = dialog().getNameEditor();
        // Clears the field through key presses, so the text below reaches it only by the typing
        // and paste paths.
        field.selectAll();
        field.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        for (const auto character : t.typed)
            field.keyPressed (juce::KeyPress (0, {}, character));
        if (t.pasted.isNotEmpty())
        {
            juce::SystemClipboard::copyTextToClipboard (t.pasted);
            // Stops the case when the system clipboard did not keep the text, so a clipboard
            // failure is not taken for a filter failure.
            ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), t.pasted);
            field.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
        }
        EXPECT_EQ (field.getText(), t.expected);

        host.clickOn (child ("saveBtn"));
        EXPECT_EQ (closeCount, 1);
        // An empty field leaves the stored name unchanged.
        EXPECT_EQ (getArtistName(), t.expected.isEmpty() ? juce::String ("Stored") : t.expected);
        EXPECT_TRUE (tz_test::pumpUntil ([this] { return safeOverlay == nullptr; }));
        closeCount = 0;
    }
}

// A paste of any length keeps at most as many characters as the settings file can always store, and at once (the
// field's filter used to take seconds for a long paste): the name that Save confirms is the name stored.
TEST_F (ArtistNameDialogTest, ALongPasteKeepsWhatTheFileCanStoreSoTheConfirmedNameIsStored)
{
    // U+10FFFF is the highest code point and takes four bytes in UTF-8.
    const auto worst = juce::String::charToString (0x10ffff);
    // Repeating two characters 40000 times gives 80000 characters, far beyond maxArtistNameLength.
    const auto longPaste = juce::String::repeatedString (worst + " ", 40000);
    const struct
    {
        const char* what;
        juce::String before;
        bool selectAll;
        juce::String expected;
    } cases[] = {
        {"into an empty field", {}, false, longPaste.substring (0, maxArtistNameLength)},
        {"after a name", "Ada ", false, "Ada " + longPaste.substring (0, maxArtistNameLength - 4)},
        {"over a selected name", "Ada ", true, longPaste.substring (0, maxArtistNameLength)},
        {"into a full field", juce::String::repeatedString ("x", maxArtistNameLength), false,
         juce::String::repeatedString ("x", maxArtistNameLength)},
    };

    juce::SystemClipboard::copyTextToClipboard (longPaste);
    ASSERT_EQ (juce::SystemClipboard::getTextFromClipboard(), longPaste);

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.what);
        setArtistName ("Stored");
        open (false);
        auto& field = dialog().getNameEditor();
        field.setText (t.before, false);
        if (t.selectAll)
            field.selectAll();
        else
            field.moveCaretToEnd();
        field.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
        const auto confirmed = field.getText();
        // Lengths are compared first, and equality through EXPECT_TRUE, so a failure reports
        // counts instead of printing very long strings.
        EXPECT_EQ (confirmed.length(), t.expected.length());
        EXPECT_TRUE (confirmed == t.expected);

        host.clickOn (child ("saveBtn"));
        EXPECT_EQ (closeCount, 1);
        const auto stored = getArtistName();
        // Streams only the two lengths, keeping the message short.
        EXPECT_TRUE (stored == confirmed) << "stored " << stored.length() << " characters of " << confirmed.length();
        EXPECT_TRUE (tz_test::pumpUntil ([this] { return safeOverlay == nullptr; }));
        closeCount = 0;
    }
}
} // namespace
