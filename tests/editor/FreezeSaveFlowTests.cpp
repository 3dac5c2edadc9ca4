/*
 * Drives the editor's freeze, refit, save and artist-name flows end to end. Each editor is put on
 * the desktop so that injected mouse clicks reach its buttons, and its save dialogs are swapped
 * for scripted ones that write every request into a shared record the tests read and answer. Most
 * tests swap the fit for a logging function that answers at once with the device curve and keeps
 * every X it was given, so a test can count the fits and see which snapshot each one used; one
 * test keeps the real estimator. The timer callback is called by hand and the message loop is
 * pumped, so deferred work runs at points the test chooses.
 */
#include "EditorFixture.h"
#include "FileSizeLimit.h"
#include "MessagePump.h"
#include "ScriptedSaveDialogs.h"
#include "overlays/OverlayTestSupport.h"

#include "editor/overlays/SystemSaveFileDialogs.h"
#include "engine/files/ArtistSettingsStore.h"
#include "engine/files/TransferFunctionPreset.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

using Access = PluginProcessorEditorTestAccess;
using tz_test::EditorTest;
using tz_test::pumpFor;
using tz_test::pumpUntil;
using tz_test::ScriptedSaveDialogs;

namespace
{
// Stands in for the estimator: answers at once with the device's curve and records the X of every capture it got.
struct FitLog
{
    // Taken by the fit function while it appends, and by count and input while they read, so the
    // test thread never sees inputs in the middle of a push_back.
    std::mutex lock;
    std::vector<std::vector<double>> inputs;
    // Read under the lock by the fit. The only test that sets it does so before installing the
    // function, so no fit can be running at that moment.
    bool fail = false;

    size_t count()
    {
        const std::scoped_lock guard (lock);
        return inputs.size();
    }

    // Returns a copy, so the caller can compare it after the lock is released; an index past the
    // last recorded fit throws std::out_of_range from at().
    std::vector<double> input (size_t index)
    {
        const std::scoped_lock guard (lock);
        return inputs.at (index);
    }
};

// The lambda holds the log by shared_ptr, so a fit that finishes late still writes into a live
// log. With fail set, the result goes back as default constructed; otherwise the raw and smoothed
// bins are both the device curve and ok is true.
PluginAudioProcessor::FitFunction makeLoggingFit (std::shared_ptr<FitLog> log)
{
    return [log] (const std::vector<double>& x, const std::vector<double>&, std::int32_t, FitAlgorithm, const FitStop&)
    {
        FitResult result;
        const std::scoped_lock guard (log->lock);
        log->inputs.push_back (x);

        if (!log->fail)
        {
            result.rawBins = tz_test::deviceCurveBins();
            result.smoothedBins = result.rawBins;
            result.ok = true;
        }

        return result;
    };
}

/** An editor on the desktop, so that clicks reach its buttons as the mouse delivers them. */
class FlowTest : public EditorTest
{
protected:
    // The desktop window wraps the editor, so it is removed before the base class's teardown runs.
    void TearDown() override
    {
        desktop.reset();
        EditorTest::TearDown();
    }

    // The scripted dialogs are installed after the window exists and share the fixture's dialogs
    // record. That record is how tests read the titles, folders and patterns the editor asked for,
    // and how they answer them.
    PluginProcessorEditor& openOnDesktop()
    {
        auto& e = openEditor();
        desktop = std::make_unique<tz_test::ScopedDesktopWindow> (e);
        Access::setSaveDialogs (e, std::make_unique<ScriptedSaveDialogs> (dialogs));
        return e;
    }

    /** A click of the main mouse button at a point of a component inside the editor, its centre by default. */
    void click (juce::Component& target, std::optional<juce::Point<int>> at = {})
    {
        // The point is converted from the target's coordinates into the editor's before injection.
        // The three calls pass false, true, false, so a move comes before the press and the
        // release.
        const auto point = editor->getLocalPoint (&target, at.value_or (target.getLocalBounds().getCentre())).toFloat();
        tz_test::injectMouse (*editor, point, false);
        tz_test::injectMouse (*editor, point, true);
        tz_test::injectMouse (*editor, point, false);
    }

    /** Freezes a complete capture of the sine through the button and waits until its fit can be saved. */
    PluginProcessorEditor& openFrozenWithFit()
    {
        // Feeding a whole capture before the editor opens lets the freeze fit at once instead of
        // waiting for samples. The wait of up to 60000 leaves room for the real estimator, and
        // because a timeout is only an EXPECT failure, the editor is still returned.
        feed (131072);
        auto& e = openOnDesktop();
        click (Access::freezeButton (e));
        EXPECT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }, 60000));
        return e;
    }

    TransferFunctionLibrary& library() { return *processor->transferFunctionLibrary; }

    // Shared with the logging fit and the scripted dialogs, so both can outlive an editor that a
    // test closes partway through.
    std::shared_ptr<FitLog> fits = std::make_shared<FitLog>();
    std::shared_ptr<ScriptedSaveDialogs::Record> dialogs = std::make_shared<ScriptedSaveDialogs::Record>();
    std::unique_ptr<tz_test::ScopedDesktopWindow> desktop;
};

// The live and frozen sets mirror each other: which pair of swapped combo boxes is visible tells
// the two states apart, and save is off while live whatever the last fit did.
void expectLiveControls (PluginProcessorEditor& e)
{
    EXPECT_FALSE (Access::isFrozen (e));
    EXPECT_FALSE (Access::playButton (e).isEnabled());
    EXPECT_TRUE (Access::freezeButton (e).isEnabled());
    EXPECT_FALSE (Access::saveButton (e).isEnabled());
    EXPECT_FALSE (Access::smoothingDisplay (e).isEnabled());
    EXPECT_TRUE (Access::scaleDisplay (e).isEnabled());
    EXPECT_TRUE (Access::latencyXBox (e).isEnabled());
    EXPECT_FALSE (Access::algorithmCombo (e).isVisible());
    EXPECT_TRUE (Access::modeCombo (e).isVisible());
}

// canSave is passed in because being frozen does not decide save on its own. Save stays off while
// the freeze waits for samples, while a fit runs, and after a fit failed.
void expectFrozenControls (PluginProcessorEditor& e, bool canSave)
{
    EXPECT_TRUE (Access::isFrozen (e));
    EXPECT_TRUE (Access::playButton (e).isEnabled());
    EXPECT_FALSE (Access::freezeButton (e).isEnabled());
    EXPECT_EQ (Access::saveButton (e).isEnabled(), canSave);
    EXPECT_TRUE (Access::smoothingDisplay (e).isEnabled());
    EXPECT_FALSE (Access::scaleDisplay (e).isEnabled());
    EXPECT_FALSE (Access::latencyYBox (e).isEnabled());
    EXPECT_TRUE (Access::algorithmCombo (e).isVisible());
    EXPECT_TRUE (Access::captureLengthCombo (e).isVisible());
    EXPECT_FALSE (Access::modeCombo (e).isVisible());
    EXPECT_FALSE (Access::timeWindowCombo (e).isVisible());
}

// Returns the last count values; count must not exceed values.size(). From a 131072-value snapshot
// with count 16384, this is what a 16384 capture cut from the same freeze should hold.
std::vector<double> tail (const std::vector<double>& values, size_t count)
{
    return {values.end() - static_cast<std::ptrdiff_t> (count), values.end()};
}

//==============================================================================
TEST_F (FlowTest, StatesFollowTheButtonsAndTheTimer)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    set ("captureLength", 1.0f); // 32768
    // 20000 of the 32768 samples the capture needs, so a freeze now can only wait.
    feed (20000);
    auto& e = openOnDesktop();
    expectLiveControls (e);

    // Freeze before enough samples: frozen, waiting, nothing fitted and nothing to save.
    click (Access::freezeButton (e));
    expectFrozenControls (e, false);
    EXPECT_TRUE (Access::isFreezePending (e));
    // A tick while waiting must not start a fit, because the capture is still short.
    e.timerCallback();
    EXPECT_EQ (fits->count(), 0u);

    // A refit asked for while waiting would fit the previous snapshot: it is dropped.
    set ("captureAlgorithm", 0.0f);
    e.timerCallback();
    EXPECT_FALSE (Access::isRefitRequested (e));
    EXPECT_EQ (fits->count(), 0u);

    // Play before the capture completes: no fit, ever.
    click (Access::playButton (e));
    expectLiveControls (e);
    // The ring now holds 20000 + 32768 = 52768 samples, enough for 32768, but the editor is live,
    // so the tick must start nothing.
    feed (32768);
    e.timerCallback();
    pumpFor (50);
    EXPECT_EQ (fits->count(), 0u);

    // Freeze again while waiting; the first tick after the capture is complete starts the fit.
    ASSERT_TRUE (processor->isCaptureComplete());
    set ("captureLength", 3.0f); // 131072: incomplete again, set while live, so no refit request
    EXPECT_FALSE (Access::isRefitRequested (e));
    click (Access::freezeButton (e));
    EXPECT_TRUE (Access::isFreezePending (e));
    // 78304 more samples bring the total to exactly 131072, the new capture length, so the first
    // tick after this ends the wait and starts one fit.
    feed (131072 - 52768);
    e.timerCallback();
    EXPECT_FALSE (Access::isFreezePending (e));
    ASSERT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
    expectFrozenControls (e, true);
    ASSERT_EQ (fits->count(), 1u);
    // Kept to show that later refits reuse this frozen snapshot rather than the newer audio.
    const auto snapshot = fits->input (0);

    // Algorithm and capture length while frozen: one refit each, of the same snapshot although audio goes on.
    feed (5000);
    // Two changes before one tick merge into a single refit request; the tick right after them
    // turns save off until that refit arrives.
    set ("captureAlgorithm", 1.0f);
    set ("captureAlgorithm", 0.0f);
    e.timerCallback();
    EXPECT_FALSE (Access::saveButton (e).isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
    ASSERT_EQ (fits->count(), 2u);
    EXPECT_EQ (fits->input (1), snapshot);

    // Shortening the capture to 16384 refits on the newest 16384 X of the same snapshot, which
    // tail reproduces.
    set ("captureLength", 0.0f); // 16384
    e.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
    ASSERT_EQ (fits->count(), 3u);
    EXPECT_EQ (fits->input (2).size(), 16384u);
    EXPECT_EQ (fits->input (2), tail (snapshot, 16384));

    // Smoothing moved several times: one re-smoothing after it rests, no refit.
    int rewrites = 0;
    // The handler is wrapped, not replaced, so the editor's own handler still runs and the plot
    // still updates.
    auto installed = processor->onTransferFunctionChanged;
    processor->onTransferFunctionChanged = [&rewrites, installed]
    {
        ++rewrites;
        installed();
    };
    auto& knob = Access::smoothingPanel (e).getKnob();
    for (double value : {5.0, 10.0, 15.0, 20.0})
    {
        // Each value is sent synchronously and followed by a tick, so the editor sees four quick
        // moves; only one rewrite may follow once the knob rests.
        knob.setValue (value, juce::sendNotificationSync);
        e.timerCallback();
    }
    ASSERT_TRUE (pumpUntil ([&] { return rewrites > 0; }));
    pumpFor (250);
    EXPECT_EQ (rewrites, 1);
    EXPECT_EQ (fits->count(), 3u);
    EXPECT_TRUE (Access::saveButton (e).isEnabled());

    // Live: parameter changes ask for nothing.
    click (Access::playButton (e));
    expectLiveControls (e);
    set ("captureAlgorithm", 1.0f);
    EXPECT_FALSE (Access::isRefitRequested (e));
    e.timerCallback();
    pumpFor (50);
    EXPECT_EQ (fits->count(), 3u);

    // The host restarts processing, which empties the ring: the next freeze waits. A refit asked for meanwhile
    // would fit the previous snapshot, so it is dropped; the fit that follows is of the new capture.
    processor->prepareToPlay (tz_test::feedSampleRate, 512);
    click (Access::freezeButton (e));
    EXPECT_TRUE (Access::isFreezePending (e));
    set ("captureAlgorithm", 0.0f);
    e.timerCallback();
    pumpFor (50);
    EXPECT_EQ (fits->count(), 3u);
    feed (16384);
    e.timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
    pumpFor (50);
    ASSERT_EQ (fits->count(), 4u);
    // A different input from the old snapshot's tail shows that the refit requested while waiting
    // never ran, and that the fourth fit came from the newly fed audio.
    EXPECT_NE (fits->input (3), tail (snapshot, 16384));
}

TEST_F (FlowTest, AFailedFitLeavesSaveOffAndCtrlSDoesNothing)
{
    // fail is set before the function is installed, so even the first fit fails.
    fits->fail = true;
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");
    feed (131072);
    auto& e = openOnDesktop();

    click (Access::freezeButton (e));
    // Waits for the fit to run and finish rather than for save, which never turns on in this test.
    ASSERT_TRUE (pumpUntil ([&] { return fits->count() == 1 && !processor->isFitInProgress(); }));
    pumpFor (100);
    expectFrozenControls (e, false);

    // Ctrl+S is still consumed while frozen, but with no fit it must open no dialog, just as
    // clicking the disabled save button opens none.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0x13), &e));
    click (Access::saveButton (e));
    pumpFor (20);
    EXPECT_TRUE (dialogs->choices.empty());
}

//==============================================================================
struct KeyCase
{
    const char* name;
    juce::KeyPress key;
    // A case with frozen false clicks play first. Nothing freezes the editor again afterwards, so
    // such a case must come last in the table.
    bool frozen;
    // What keyPressed must return, kept apart from whether a dialog opens: Ctrl+S while live is
    // consumed but opens nothing.
    bool consumed;
    bool opensSaveDialog;
};

TEST_F (FlowTest, CtrlSIsMatchedByItsKeyCode)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");
    auto& e = openFrozenWithFit();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    const std::vector<KeyCase> cases{
        {"Ctrl+S as X11 delivers it (text character 0x13)", juce::KeyPress ('s', ctrl, 0x13), true, true, true},
        {"Ctrl+S with the plain character", juce::KeyPress ('s', ctrl, 's'), true, true, true},
        {"S without Ctrl", juce::KeyPress ('s', 0, 's'), true, false, false},
        {"Ctrl+D", juce::KeyPress ('d', ctrl, 0x04), true, false, false},
        {"Ctrl+S while live is consumed without effect", juce::KeyPress ('s', ctrl, 0x13), false, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (!c.frozen)
            click (Access::playButton (e));

        dialogs->choices.clear();
        EXPECT_EQ (e.keyPressed (c.key, &e), c.consumed);
        EXPECT_EQ (dialogs->choices.size(), c.opensSaveDialog ? 1u : 0u);
        // A dialog left pending is cancelled with an empty choice, so the next case starts with no
        // dialog open.
        if (dialogs->pendingChoice != nullptr)
            dialogs->choose ({});
    }
}

//==============================================================================
juce::String readArtist (const juce::File& file)
{
    // The file is read back as a serialised ValueTree. If the metadata child or its artist
    // property is missing, the result is an empty string, so the comparison fails instead of the
    // test crashing.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    return tree.getChildWithName ("metadata").getProperty ("artist").toString();
}

// The ASSERTs here return only from this helper, so the calling test carries on after a failure.
void expectFileHoldsTheTable (const juce::File& file, PluginAudioProcessor& processor)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    // Decoding through decodeTransferFunctionFile requires the file to parse as a transfer
    // function, not merely to exist.
    const auto decoded = decodeTransferFunctionFile (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (decoded.ok) << decoded.error;
    ASSERT_EQ (decoded.table.size(), 16384u);

    // The file stores floats.
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ (decoded.table[static_cast<size_t> (i)],
                   static_cast<double> (static_cast<float> (processor.transferFunctionTable.getValue (i))))
            << i;
}

TEST_F (FlowTest, AFrozenFitIsSavedWithTheArtistNameUnderTheForcedExtension)
{
    // The real estimator on the sine through tanh.
    setArtistName ("Ada Lovelace");
    auto& e = openFrozenWithFit();
    ASSERT_TRUE (processor->hasFit);
    ASSERT_EQ (Access::visualizer (e).getXYPoints().size(), 16384u);

    // The three typed names cover a missing extension, a wrong one and the right one. Each must
    // end up as curve.tfunc, the only file in a fresh folder.
    for (const auto* typed : {"curve", "curve.txt", "curve.tfunc"})
    {
        SCOPED_TRACE (typed);
        // The folder is named after the typed name with its dots removed, so each case writes into
        // its own empty folder; curve.txt, for example, gives picked-curvetxt.
        const auto folder = root.getChildFile (juce::String ("picked-") + juce::String (typed).removeCharacters ("."));
        ASSERT_TRUE (folder.createDirectory().wasOk());

        click (Access::saveButton (e));
        ASSERT_EQ (dialogs->choices.size(), 1u);
        EXPECT_EQ (dialogs->choices[0].title, "Save Transfer Function");
        EXPECT_EQ (dialogs->choices[0].startingFolder, library().userDir);
        EXPECT_EQ (dialogs->choices[0].filePattern, "*.tfunc");
        // With an artist name already stored, the name overlay is skipped and the file dialog
        // opens straight away.
        EXPECT_EQ (Access::artistNameOverlay (e), nullptr);

        dialogs->choose (folder.getChildFile (typed));
        // The folder is new, so no replace question may be asked; the extension is forced without
        // asking either.
        EXPECT_TRUE (dialogs->questions.empty());
        EXPECT_TRUE (dialogs->errors.empty());

        const auto written = folder.getChildFile ("curve.tfunc");
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
        expectFileHoldsTheTable (written, *processor);
        EXPECT_EQ (readArtist (written), "Ada Lovelace");
        dialogs->choices.clear();
    }

    // An empty choice is a cancel: nothing is asked or written.
    click (Access::saveButton (e));
    dialogs->choose ({});
    EXPECT_TRUE (dialogs->questions.empty());
    EXPECT_TRUE (dialogs->errors.empty());
}

TEST_F (FlowTest, AnExistingFileIsReplacedOnlyAfterTheUserAgreed)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");
    auto& e = openFrozenWithFit();
    const auto existing = library().userDir.getChildFile ("curve.tfunc");
    ASSERT_TRUE (existing.replaceWithText ("old curve"));

    // Typed without the extension: the question is about the file that would really be written.
    click (Access::saveButton (e));
    // The question names the file with the extension added, which already exists.
    dialogs->choose (library().userDir.getChildFile ("curve"));
    ASSERT_EQ (dialogs->questions.size(), 1u);
    EXPECT_EQ (dialogs->questions[0], existing);
    // While the question is open a second save does not start.
    click (Access::saveButton (e));
    EXPECT_EQ (dialogs->choices.size(), 1u);
    // Declining leaves the old text in place, so the save must not touch the file before the
    // answer comes.
    dialogs->answer (false);
    EXPECT_EQ (existing.loadFileAsString(), "old curve");

    click (Access::saveButton (e));
    // Choosing the existing file itself asks again, and agreeing overwrites it with the table.
    dialogs->choose (existing);
    dialogs->answer (true);
    expectFileHoldsTheTable (existing, *processor);
    EXPECT_TRUE (dialogs->errors.empty());
}

// A library message with the random part of the temporary file's name taken out.
juce::String withoutTemporaryName (const juce::String& message)
{
    // The text before .tmp loses everything from its last dot, and then .tmp and the rest are
    // appended again. For example, "a/full.tfunc.x7.tmp: full" becomes "a/full.tfunc.tmp: full".
    // Both messages go through this, so only the random part may differ between them.
    return message.upToFirstOccurrenceOf (".tmp", false, false).upToLastOccurrenceOf (".", false, false) +
           message.fromFirstOccurrenceOf (".tmp", true, false);
}

TEST_F (FlowTest, AFailedSaveIsShownWithTheLibrarysReasonAndKeepsTheOldFile)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");
    auto& e = openFrozenWithFit();

    // A disk that fills while the file is written (this stops root too), and a read-only folder.
    const auto fullDisk = library().userDir.getChildFile ("full.tfunc");
    const auto locked = root.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    const auto lockedFile = locked.getChildFile ("curve.tfunc");

    std::vector<juce::File> targets{fullDisk};
    // A file size limit binds root as well, so the full-disk case always runs. A read-only folder
    // does not stop root, so that case is skipped under root.
    if (::geteuid() != 0)
        targets.push_back (lockedFile);

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFileName());
        {
            // Each target first gets old text, written before any limit or lock applies; every
            // later check expects that text to survive.
            juce::FileOutputStream out (target);
            ASSERT_TRUE (out.openedOk());
            out.writeText ("old curve", false, false, nullptr);
        }
        if (target == lockedFile)
        {
            ASSERT_TRUE (locked.setReadOnly (true));
        }

        // Only the saves run with the disk full.
        const auto save = [&target, &fullDisk] (const std::function<void()>& run)
        {
            // The limit lives only in this optional while run executes, so writing the old content
            // and reading files back are never limited. The 16 is passed to FileSizeLimit as it
            // stands.
            std::optional<tz_test::FileSizeLimit> full;
            if (target == fullDisk)
                full.emplace (16);
            run();
        };

        juce::Result expected = juce::Result::ok();
        // The library's own save of the same target gives the message the editor should show; that
        // save must fail and leave the old text.
        save ([&] { expected = library().saveWithResult (target); });
        ASSERT_TRUE (expected.failed());
        ASSERT_EQ (target.loadFileAsString(), "old curve");

        dialogs->errors.clear();
        click (Access::saveButton (e));
        dialogs->choose (target);
        // The answer, not the choice, runs the save: the target exists, so the editor asks before
        // replacing it and writes only after true.
        save ([&] { dialogs->answer (true); });

        ASSERT_EQ (dialogs->errors.size(), 1u);
        EXPECT_EQ (dialogs->errors[0].first, target);
        // The messages are compared without the temporary file's random name, which differs
        // between the two saves.
        EXPECT_EQ (withoutTemporaryName (dialogs->errors[0].second), withoutTemporaryName (expected.getErrorMessage()));
        EXPECT_EQ (target.loadFileAsString(), "old curve");
        // Reset after every pass so that the folder is writable again.
        locked.setReadOnly (false);
    }
}

//==============================================================================
struct ArtistWayOut
{
    const char* name;
    const char* buttonId; // null: Escape in the name field
    const char* typed;
    // The name expected in the settings afterwards. Only the save button stores what was typed,
    // untrimmed; every other way out stores nothing.
    const char* storedName;
    // The expected do-not-ask flag; only the dnaBtn case sets it.
    bool doNotAskAgain;
};

class ArtistWayOutTable : public FlowTest, public ::testing::WithParamInterface<ArtistWayOut>
{
};

TEST_P (ArtistWayOutTable, WithoutAStoredNameTheDialogComesFirstAndEveryWayOutGoesOnToTheSaveDialog)
{
    const auto& way = GetParam();
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    auto& e = openFrozenWithFit();

    click (Access::saveButton (e));
    // Without a stored name, the save click opens the name overlay as a child of the editor, and
    // no file dialog yet.
    auto* overlay = Access::artistNameOverlay (e);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &e);
    EXPECT_TRUE (dialogs->choices.empty());

    auto& dialog = overlay->getDialog();
    // Opened from a save, the dialog offers the don't-ask and skip buttons and hides cancel;
    // opened from the menu, it does the opposite.
    EXPECT_TRUE (dialog.findChildWithID ("dnaBtn")->isVisible());
    EXPECT_TRUE (dialog.findChildWithID ("skipBtn")->isVisible());
    EXPECT_FALSE (dialog.findChildWithID ("cancelBtn")->isVisible());
    dialog.getNameEditor().setText (way.typed, false);
    // Held so the test can confirm later that the overlay is deleted once posted messages have
    // run, not at once.
    juce::Component::SafePointer<juce::Component> safeOverlay (overlay);

    if (way.buttonId == nullptr)
        dialog.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    else if (juce::String (way.buttonId) == "beside")
        click (*overlay, juce::Point<int> (5, 5));
    else
        click (*dialog.findChildWithID (way.buttonId));

    EXPECT_EQ (Access::artistNameOverlay (e), nullptr);
    EXPECT_EQ (dialogs->choices.size(), 1u);
    EXPECT_EQ (getArtistName(), way.storedName);
    EXPECT_EQ (getDoNotAskAgain(), way.doNotAskAgain);
    // The overlay is detached from the editor at once, but its deletion waits for the message
    // loop.
    pumpFor (20);
    EXPECT_EQ (safeOverlay, nullptr);

    // The next save asks again unless a name or the wish not to be asked was stored.
    dialogs->choose ({});
    click (Access::saveButton (e));
    const auto askedAgain = Access::artistNameOverlay (e) != nullptr;
    // A stored "   " counts as a name, so SaveStoresTheUntrimmedName is not asked again. Skip
    // stores "" and is asked again; DontAskAgain stores "" but sets the flag, so it is not.
    EXPECT_EQ (askedAgain, juce::String (way.storedName).isEmpty() && !way.doNotAskAgain);
}

INSTANTIATE_TEST_SUITE_P (WaysOut, ArtistWayOutTable,
                          ::testing::Values (ArtistWayOut{"SaveStoresTheUntrimmedName", "saveBtn", "   ", "   ", false},
                                             ArtistWayOut{"SaveWithAnEmptyName", "saveBtn", "", "", false},
                                             ArtistWayOut{"Skip", "skipBtn", "Ada", "", false},
                                             ArtistWayOut{"DontAskAgain", "dnaBtn", "Ada", "", true},
                                             ArtistWayOut{"Escape", nullptr, "Ada", "", false},
                                             ArtistWayOut{"PressBesideTheCard", "beside", "Ada", "", false}),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (FlowTest, FromTheMenuTheDialogShowsTheStoredNameAndNoWayOutSaves)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");
    auto& e = openFrozenWithFit();

    e.showArtistNameDialog (false);
    auto* first = Access::artistNameOverlay (e);
    ASSERT_NE (first, nullptr);
    juce::Component::SafePointer<juce::Component> safeFirst (first);

    // Opening it again replaces it with a fresh one.
    e.showArtistNameDialog (false);
    auto* overlay = Access::artistNameOverlay (e);
    ASSERT_NE (overlay, nullptr);
    EXPECT_NE (overlay, first);
    EXPECT_EQ (overlay->getDialog().getNameEditor().getText(), "Ada");
    // Opened from the menu, the dialog shows cancel instead of don't-ask and starts with the
    // stored name filled in.
    EXPECT_FALSE (overlay->getDialog().findChildWithID ("dnaBtn")->isVisible());
    EXPECT_TRUE (overlay->getDialog().findChildWithID ("cancelBtn")->isVisible());

    overlay->getDialog().getNameEditor().setText ("Grace", false);
    click (*overlay->getDialog().findChildWithID ("saveBtn"));
    EXPECT_EQ (getArtistName(), "Grace");

    e.showArtistNameDialog (false);
    // Cancel closes the dialog without any file dialog, because no save was started from the menu.
    click (*Access::artistNameOverlay (e)->getDialog().findChildWithID ("cancelBtn"));
    EXPECT_EQ (Access::artistNameOverlay (e), nullptr);
    EXPECT_TRUE (dialogs->choices.empty());
    pumpFor (20);
    // The first overlay, replaced earlier, is deleted only after the message loop has run.
    EXPECT_EQ (safeFirst, nullptr);
}

//==============================================================================
TEST_F (FlowTest, ClosingTheEditorWhileTheSaveDialogIsOpenNeitherCrashesNorSaves)
{
    processor->setFitFunctionForTesting (makeLoggingFit (fits));
    setArtistName ("Ada");

    // The stand-in keeps the editor's callback: answering after the editor is gone reaches nothing.
    {
        openFrozenWithFit();
        click (Access::saveButton (*editor));
        // The scripted dialog keeps the pending callback after the editor is destroyed; answering
        // it then must write nothing.
        ASSERT_TRUE (dialogs->pendingChoice != nullptr);
        desktop.reset();
        editor.reset();
        dialogs->choose (library().userDir.getChildFile ("late"));
        EXPECT_FALSE (library().userDir.getChildFile ("late.tfunc").exists());
    }

    // The system's dialog, owned by the editor, goes with it.
    {
        auto& e = openOnDesktop();
        // Here the system dialog, built from the editor, takes the scripted one's place;
        // destroying the editor must close it without writing any file.
        Access::setSaveDialogs (e, std::make_unique<SystemSaveFileDialogs> (e));
        click (Access::freezeButton (e));
        ASSERT_TRUE (pumpUntil ([&] { return Access::saveButton (e).isEnabled(); }));
        click (Access::saveButton (e));
        // Gives the system dialog time to open before the editor is destroyed.
        pumpFor (200);
        desktop.reset();
        editor.reset();
        pumpFor (300);
        // No files at all in userDir shows that no save reached the disk, including the late
        // answer in the first block.
        EXPECT_EQ (library().userDir.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}
} // namespace
