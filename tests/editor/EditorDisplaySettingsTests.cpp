/*
 * Tests of the editor's display-settings card, its theme and scale preview, and its writes to the
 * two settings files. The fixture writes both files and the shared theme record before each test,
 * so a test can compare a file byte for byte and tell whether anything was written. Each case
 * opens its own editor, edits through the card's controls or its values, and closes with OK or
 * Cancel. Every case ends by dropping the editor and writing the stored settings again, so the
 * next case starts from the same files and record.
 */
#include "EditorFixture.h"
#include "LockHoldingProcess.h"
#include "MessagePump.h"

#include "editor/settings/PluginPreferences.h"
#include "platform/SettingsFileLock.h"
#include "platform/SettingsWriter.h"
#include "ui_core/theme/ThemeSettings.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace
{
using Access = PluginProcessorEditorTestAccess;
using ui_core::DisplaySettingsPanel;
using Values = DisplaySettingsPanel::Values;

/** The theme and scale an editor shows, read the way the card's snapshot reads them. */
Values shownValues (PluginProcessorEditor& e)
{
    // The effective scale is the one in use and the user scale is the one picked, so one Values
    // covers both. It is compared with the card's own snapshot of the same reader.
    return ui_core::captureDisplayValues (ui_core::themeSettings, Access::effectiveScale (e), Access::userScale (e));
}

/** The theme fields of two records agree (the contrast mode included). */
void expectSameTheme (const Values& actual, const Values& expected, const char* what)
{
    // Float fields allow a few units of rounding, since the OK branch compares values that went
    // through the file and back. The scale fields are left out, so callers pass any scale they
    // like.
    EXPECT_FLOAT_EQ (actual.primaryHue, expected.primaryHue) << what;
    EXPECT_FLOAT_EQ (actual.secondaryHue, expected.secondaryHue) << what;
    EXPECT_FLOAT_EQ (actual.primarySaturationScale, expected.primarySaturationScale) << what;
    EXPECT_FLOAT_EQ (actual.secondarySaturationScale, expected.secondarySaturationScale) << what;
    EXPECT_EQ (actual.glowEnabled, expected.glowEnabled) << what;
    EXPECT_FLOAT_EQ (actual.glowIntensity, expected.glowIntensity) << what;
    EXPECT_EQ (actual.inputLevelOverlayEnabled, expected.inputLevelOverlayEnabled) << what;
    // The contrast mode is a small integer and must match exactly.
    EXPECT_EQ (actual.contrastMode, expected.contrastMode) << what;
}

/** An editor with both settings files written beforehand, so that "nothing written" can be checked byte for
    byte; the shared theme record is put back afterwards. */
class EditorDisplaySettingsTest : public tz_test::EditorTest
{
protected:
    void SetUp() override
    {
        tz_test::EditorTest::SetUp();
        // The files are written before their paths are taken, and the paths come from the same
        // openers the editor uses, so the test reads the files the editor writes.
        writeStoredSettings();
        // The opened file object is a temporary that is destroyed at the end of this line, and
        // only its path is kept.
        themeFile = ui_core::openThemeSettingsFile()->getFile();
        preferencesFile = openPluginPreferencesFile()->getFile();
    }

    void TearDown() override
    {
        tz_test::EditorTest::TearDown();
        // The record is process-wide, so without this reset a test's theme would still be in place
        // for the tests after it.
        ui_core::applyDisplayValuesToTheme (ui_core::themeSettings, Values{});
    }

    /** Both files and the shared record as a user left them: a non-default theme, "Standard" contrast, 100%. */
    static void writeStoredSettings()
    {
        // Every value differs from the record's defaults (primary hue 0.3 against 0.011), so a
        // Cancel or a reset that lost them shows in the comparisons.
        ui_core::setThemeSettings (ui_core::themeSettings, 0.3f, 0.6f, 0.8f, 1.2f, true, 0.5f, true);
        // Mode 1 is "Standard". It differs from "Follow system" (0), which is the default.
        ui_core::setContrastMode (ui_core::themeSettings, 1);
        ui_core::saveThemeSettings (ui_core::themeSettings);
        saveUiScale (1.0);
        // 700 by 550 at 100% is the size that the 150% case expects to become 1050 by 825.
        saveEditorSize (700, 550);
    }

    DisplaySettingsPanel& openPanel (PluginProcessorEditor& e)
    {
        e.showDisplaySettings();
        auto* panel = Access::displaySettings (e);
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    /** Presses a card button as the framework delivers it and waits until the card has closed. */
    static bool pressToClose (PluginProcessorEditor& e, juce::Button& button)
    {
        // triggerClick delivers the click through the message loop, so the card closes only once
        // the loop is pumped.
        button.triggerClick();
        return tz_test::pumpUntil ([&] { return Access::displaySettings (e) == nullptr; });
    }

    /** Clicks a toggle as the framework delivers it. */
    static void clickToggle (juce::ToggleButton& toggle)
    {
        const auto before = toggle.getToggleState();
        // The click arrives through the message loop, so the state is polled. A failed ASSERT here
        // ends only this helper, not the test that called it.
        toggle.triggerClick();
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return toggle.getToggleState() != before; }));
    }

    juce::File themeFile, preferencesFile;
};

TEST_F (EditorDisplaySettingsTest, TheCardPreviewsLiveAndOkKeepsWhileCancelPutsBack)
{
    enum class Finish
    {
        ok,
        cancel
    };

    struct Case
    {
        const char* name;
        std::function<void (DisplaySettingsPanel&)> edit;
        Finish finish;
        // What the open card shows of the edit, beyond the theme record following the card's values.
        std::function<void (PluginProcessorEditor&, DisplaySettingsPanel&)> whileOpen;
        // The effective scale expected while the card is open. Combo id 2 gives 1.25 and id 3
        // gives 1.5.
        float scaleWhileOpen;
        // Whether the play button's or the plot's style differs from the one it had before the
        // card opened.
        bool restyledWhileOpen;
    };

    const auto noEdit = [] (DisplaySettingsPanel&) {};
    const auto hueDrag = [] (DisplaySettingsPanel& p)
    {
        // Three synchronous steps stand for a drag, and the last one (0.72) is the value that
        // stays.
        for (const auto v : {0.35, 0.5, 0.72})
            p.primaryHueSlider.setValue (v, juce::sendNotificationSync);
    };

    const Case cases[] = {
        {"open and cancel without edits", noEdit, Finish::cancel, {}, 1.0f, false},
        {"hue drag, cancel", hueDrag, Finish::cancel, {}, 1.0f, true},
        {"hue drag and 125%, ok",
         [&] (DisplaySettingsPanel& p)
         {
             hueDrag (p);
             p.scaleCombo.setSelectedId (2, juce::sendNotificationSync);
         },
         Finish::ok,
         {},
         1.25f,
         true},
        {"reset keeps scale and contrast",
         [] (DisplaySettingsPanel& p)
         {
             p.secondaryHueSlider.setValue (0.9, juce::sendNotificationSync);
             // Contrast id 4 is mode 3 ("High"), since the combo ids are the mode plus one.
             p.contrastCombo.setSelectedId (4, juce::sendNotificationSync);
             p.scaleCombo.setSelectedId (2, juce::sendNotificationSync);
             // The reset click arrives through the message loop, so the case waits until the
             // secondary hue is back at its default of 0.086. The wait's result is not checked
             // here.
             p.resetButton->triggerClick();
             tz_test::pumpUntil ([&p] { return juce::approximatelyEqual (p.values.secondaryHue, 0.086f); });
         },
         Finish::ok,
         [] (PluginProcessorEditor&, DisplaySettingsPanel&)
         {
             Values expected;
             // The reset puts the colours back to their defaults but keeps the "High" contrast
             // picked before it. The scales passed are 1.0 because the theme comparison ignores
             // them.
             expected.contrastMode = 3;
             expectSameTheme (ui_core::captureDisplayValues (ui_core::themeSettings, 1.0f, 1.0f), expected, "reset");
         },
         1.25f, true},
        {"150% resizes at once, cancel returns",
         [] (DisplaySettingsPanel& p) { p.scaleCombo.setSelectedId (3, juce::sendNotificationSync); }, Finish::cancel,
         [] (PluginProcessorEditor& e, DisplaySettingsPanel& p)
         {
             // 700 × 1.5 = 1050 and 550 × 1.5 = 825. The card still covers the whole editor.
             EXPECT_EQ (e.getBoundsInParent().getWidth(), 1050);
             EXPECT_EQ (e.getBoundsInParent().getHeight(), 825);
             EXPECT_EQ (p.getBounds(), e.getLocalBounds());
         },
         1.5f, false},
        {"glow off disables its slider and the plot's glow",
         [this] (DisplaySettingsPanel& p) { clickToggle (p.glowToggle); }, Finish::cancel,
         [] (PluginProcessorEditor& e, DisplaySettingsPanel& p)
         {
             // The stored glow is on, so the single toggle click turns it off.
             EXPECT_FALSE (p.glowIntensitySlider.isEnabled());
             EXPECT_FALSE (Access::visualizer (e).getStyle().glowEnabled);
         },
         1.0f, true},
        {"values out of range are limited",
         [] (DisplaySettingsPanel& p)
         {
             // Writing the card's values directly and reporting them skips the controls' own
             // limits, so the editor's limiting is what these values reach.
             auto& wild = p.values;
             wild.primaryHue = std::numeric_limits<float>::quiet_NaN();
             wild.secondarySaturationScale = std::numeric_limits<float>::infinity();
             wild.glowIntensity = -4.0f;
             wild.uiScale = std::numeric_limits<float>::quiet_NaN();
             wild.contrastMode = 200;
             p.onValuesChanged (wild);
         },
         Finish::cancel,
         [] (PluginProcessorEditor&, DisplaySettingsPanel&)
         {
             const auto& t = ui_core::themeSettings;
             // Only the range is checked for the NaN hue. Infinity ends at the top of 0..2, -4
             // ends at 0, and 200 ends at the highest mode, 3.
             EXPECT_TRUE (t.primaryHue >= 0.0f && t.primaryHue <= 1.0f);
             EXPECT_FLOAT_EQ (t.secondarySaturationScale, 2.0f);
             EXPECT_FLOAT_EQ (t.glowIntensity, 0.0f);
             EXPECT_EQ (t.contrastMode, 3);
         },
         1.0f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = openEditor();
        // The snapshot is taken before the card opens, so Cancel can be checked against it: the
        // shown values, both styles and both files' bytes.
        const auto before = shownValues (e);
        const auto playStyle = Access::playButton (e).getStyle();
        const auto plotStyle = Access::visualizer (e).getStyle();
        const auto themeBytes = readAll (themeFile);
        const auto preferencesBytes = readAll (preferencesFile);

        auto& panel = openPanel (e);
        EXPECT_EQ (panel.getParentComponent(), &e);
        EXPECT_EQ (panel.getBounds(), e.getLocalBounds());
        EXPECT_TRUE (panel.isAlwaysOnTop());
        EXPECT_EQ (panel.values, before);
        // The card opens showing what the editor shows, and keeps the same values as the copy it
        // returns to on Cancel.
        EXPECT_EQ (Access::savedDisplayValues (e), before);

        c.edit (panel);
        // While the card is open, the shared record follows the card's values after they are
        // limited.
        expectSameTheme (shownValues (e), DisplaySettingsPanel::limitValues (panel.values), c.name);
        EXPECT_FLOAT_EQ (Access::effectiveScale (e), c.scaleWhileOpen);
        // Either style counts as a change.
        EXPECT_EQ (!(Access::playButton (e).getStyle() == playStyle && Access::visualizer (e).getStyle() == plotStyle),
                   c.restyledWhileOpen);
        if (c.whileOpen)
            c.whileOpen (e, panel);

        // This is taken before the press, because after the press the card is out of the editor,
        // and below only its address is used.
        const auto kept = DisplaySettingsPanel::limitValues (panel.values);
        ASSERT_TRUE (pressToClose (e, c.finish == Finish::ok ? *panel.okButton : *panel.cancelButton));
        EXPECT_EQ (e.getIndexOfChildComponent (&panel), -1);

        if (c.finish == Finish::cancel)
        {
            // Cancel must put back the record, the 700-pixel width and both styles, and must leave
            // both files unwritten.
            EXPECT_EQ (shownValues (e), before);
            EXPECT_EQ (e.getBoundsInParent().getWidth(), 700);
            EXPECT_TRUE (Access::playButton (e).getStyle() == playStyle);
            EXPECT_TRUE (Access::visualizer (e).getStyle() == plotStyle);
            EXPECT_EQ (readAll (themeFile), themeBytes);
            EXPECT_EQ (readAll (preferencesFile), preferencesBytes);
        }
        else
        {
            expectSameTheme (shownValues (e), kept, c.name);
            ui_core::ThemeSettings stored;
            // A fresh record loaded from the file shows that OK wrote the kept theme, and the
            // scale is read back from the preferences file.
            ui_core::loadThemeSettings (stored);
            expectSameTheme (ui_core::captureDisplayValues (stored, 1.0f, 1.0f), kept, c.name);
            EXPECT_DOUBLE_EQ (loadUiScale(), kept.uiScale);
        }

        editor.reset();
        // An OK case changed the files and the record, so they are written again for the next
        // case.
        writeStoredSettings();
    }
}

// The stored scale is 2, and a host scale of 2 makes the editor use a lower one. Neither an OK
// after a colour change nor a Cancel after picking 100% may store that lower scale.
TEST_F (EditorDisplaySettingsTest, ThePickedScaleIsStoredNeverTheOneASmallDisplayLoweredItTo)
{
    struct Case
    {
        const char* name;
        std::function<void (DisplaySettingsPanel&)> edit;
        bool pressOk;
    };

    const Case cases[] = {
        {"colour change, ok",
         [] (DisplaySettingsPanel& p) { p.primaryHueSlider.setValue (0.4, juce::sendNotificationSync); }, true},
        {"100% picked, cancel",
         [] (DisplaySettingsPanel& p) { p.scaleCombo.setSelectedId (1, juce::sendNotificationSync); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This is stored before the editor opens, so the editor reads 2 as the user's scale.
        saveUiScale (2.0);
        auto& e = openEditor();
        ASSERT_FLOAT_EQ (Access::userScale (e), 2.0f);

        // A host scale of 2 leaves the display room for a smaller step only: the fit lowers the scale in use.
        e.addToDesktop (0);
        e.setVisible (true);
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::isSizeRestored (e); }));
        e.setScaleFactor (2.0f);
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::effectiveScale (e) < 2.0f; }));
        const auto lowered = Access::effectiveScale (e);

        auto& panel = openPanel (e);
        // The card offers the scale in use, not the stored one.
        EXPECT_FLOAT_EQ (panel.values.uiScale, lowered);
        c.edit (panel);
        ASSERT_TRUE (pressToClose (e, c.pressOk ? *panel.okButton : *panel.cancelButton));

        // Both cases keep 2.0: the colour OK does not store the scale in use, and the 100% pick
        // was cancelled.
        EXPECT_DOUBLE_EQ (loadUiScale(), 2.0);
        EXPECT_FLOAT_EQ (Access::userScale (e), 2.0f);
        EXPECT_FLOAT_EQ (Access::effectiveScale (e), lowered);

        // The user's scale comes back once the display allows it again.
        e.setScaleFactor (1.0f);
        EXPECT_TRUE (tz_test::pumpUntil ([&] { return juce::approximatelyEqual (Access::effectiveScale (e), 2.0f); }));
        editor.reset();
    }
}

TEST_F (EditorDisplaySettingsTest, AChangeStillOnItsWayFromAClosedCardIsDropped)
{
    // The combo box reports a pick by a posted call; the card closes before it arrives.
    for (const auto editorStays : {true, false})
    {
        SCOPED_TRACE (editorStays ? "editor stays" : "editor closed");
        auto& e = openEditor();
        auto& panel = openPanel (e);
        // The asynchronous notification posts the pick, and the card is dismissed before it is
        // delivered.
        panel.scaleCombo.setSelectedId (3, juce::sendNotificationAsync);
        e.dismissDisplaySettings();
        EXPECT_EQ (Access::displaySettings (e), nullptr);
        EXPECT_EQ (e.getIndexOfChildComponent (&panel), -1);

        if (!editorStays)
            editor.reset();

        // 50 ms gives the posted call time to arrive. In the closed-editor case the editor is
        // already gone when it does.
        tz_test::pumpFor (50);

        if (editorStays)
        {
            // The pick of 150% (id 3) must not reach the editor: the scale stays 1.0 and the width
            // stays 700.
            EXPECT_FLOAT_EQ (Access::effectiveScale (e), 1.0f);
            EXPECT_EQ (e.getBoundsInParent().getWidth(), 700);
            editor.reset();
        }
    }
}
TEST_F (EditorDisplaySettingsTest, WhileAnotherProcessHoldsTheSettingsLocksOpeningEachChangeAndClosingWaitOnlyAMoment)
{
    // Another host holds the locks of both files (stopped in a debugger, say). Opening reads the files as they are;
    // each change goes to the settings writer's thread, reads see it at once, and it is written once the other host
    // lets go. The bound is far below the seconds that each open of a file waited before.
    std::optional<tz_test::LockHoldingProcess> holder (
        std::in_place, juce::Array<juce::File>{platform::SettingsFileLock::getLockFile (themeFile),
                                               platform::SettingsFileLock::getLockFile (preferencesFile)});
    ASSERT_TRUE (holder->isHolding());

    constexpr double boundMs = 2000.0;
    const auto millisecondsFor = [] (const std::function<void()>& action)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        action();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    EXPECT_LT (millisecondsFor ([this] { openEditor(); }), boundMs) << "opening";
    auto& e = *editor;
    // 0.3 is the stored hue, which is read even though the file is locked.
    EXPECT_FLOAT_EQ (ui_core::themeSettings.primaryHue, 0.3f);
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::isSizeRestored (e); }));

    // One change that writes both files: the card's OK with a colour and a scale picked.
    auto& panel = openPanel (e);
    panel.primaryHueSlider.setValue (0.4, juce::sendNotificationSync);
    panel.scaleCombo.setSelectedId (3, juce::sendNotificationSync);
    bool closed = false;
    EXPECT_LT (millisecondsFor ([&] { closed = pressToClose (e, *panel.okButton); }), boundMs) << "OK";
    EXPECT_TRUE (closed);
    ui_core::ThemeSettings stored;
    ui_core::loadThemeSettings (stored);
    EXPECT_FLOAT_EQ (stored.primaryHue, 0.4f);
    // While the other process still holds the locks, the picked 150% is already seen by the
    // reader, and it equals the user's scale.
    EXPECT_NE (loadUiScale(), 1.0);
    EXPECT_DOUBLE_EQ (loadUiScale(), Access::userScale (e));

    EXPECT_LT (millisecondsFor ([&] { e.setGridStrength (2); }), boundMs) << "grid strength";
    EXPECT_EQ (loadGridStrength(), 2);

    e.setSize (900, 700);
    EXPECT_LT (millisecondsFor ([this] { editor.reset(); }), boundMs) << "closing";
    EXPECT_EQ (loadEditorSize().width, 900);

    // Releasing the locks lets the writer's thread write the queued changes. The flush waits for
    // those writes, and then both files are read straight from disk.
    holder.reset();
    ASSERT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
    const auto theme = platform::SettingsFile::readFile (themeFile).values;
    const auto preferences = platform::SettingsFile::readFile (preferencesFile).values;
    EXPECT_FLOAT_EQ (static_cast<float> (std::stod (theme.at ("primaryHue").toStdString())), 0.4f);
    EXPECT_EQ (preferences.at ("Tessaline Zevev.gridStrength"), "2");
    EXPECT_EQ (preferences.at ("Tessaline Zevev.editorWidth"), "900");
}
} // namespace
