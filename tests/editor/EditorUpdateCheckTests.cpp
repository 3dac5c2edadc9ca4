/*
 * Tests the editor's update-check card against a local HTTP server. The checks cover the card's
 * placement over the editor and how a reply or an empty result fills its title, message, items and
 * buttons. A reply nested too deeply to parse and a long change list at scales 1 and 2 inside a
 * host-like window are checked as well. The last tests cover what follows when the card or the
 * whole editor closes before the reply arrives. Each test points the editor's controller at the
 * server through useUpdateServer before starting a check. TearDown empties the URL launcher before
 * the editor goes.
 */
#include "EditorFixture.h"
#include "MessagePump.h"
#include "update/LongChangeListReply.h"
#include "update/LoopbackHttpServer.h"
#include "../ui_core/text/UiTextTestSupport.h"

#include "editor/settings/PluginPreferences.h"
#include "platform/SafeUrlOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace
{
using Access = PluginProcessorEditorTestAccess;
using tz_test::LoopbackHttpServer;

// Names a newer version with three changes; the card test expects three items and a visible
// download button.
const std::string newerBody = R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz.exe",)"
                              R"("changes":["Faster fits","Sharper glow","A fix for long captures"]})";

// Builds a request from the server's base URL and a connection timeout in milliseconds; the third
// field is passed as 4000.
UpdateCheckThread::Request loopback (const LoopbackHttpServer& server, int connectionTimeoutMs = 2000)
{
    return {juce::String (server.baseUrl()), connectionTimeoutMs, 4000};
}

/** The host's window around an editor: it takes the editor's scaled size, as the plug-in wrapper does, and puts
    clicks where the mouse would deliver them. */
class HostWindow : public juce::Component
{
public:
    // The window is sized from the editor's bounds in its parent, which include any scale
    // transform, and is placed on the desktop so injected mouse events are delivered.
    explicit HostWindow (juce::Component& editorToHold)
    {
        addAndMakeVisible (editorToHold);
        setBounds (editorToHold.getBoundsInParent().withPosition (0, 0));
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override { removeFromDesktop(); }

    // Following the child's right and bottom edges keeps a rescaled editor fully inside the
    // window.
    void childBoundsChanged (juce::Component* child) override
    {
        setSize (child->getBoundsInParent().getRight(), child->getBoundsInParent().getBottom());
    }

    /** A press and release of the main mouse button in the middle of a component in the window. */
    void clickOn (juce::Component& target)
    {
        // The centre is mapped into window coordinates through any transform, then a release,
        // press and release are injected there.
        const auto point = getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        for (const auto down : {false, true, false})
            tz_test::injectMouse (*this, point, down);
    }
};

class EditorUpdateCheckTest : public tz_test::EditorTest
{
protected:
    void TearDown() override
    {
        platform::setUrlLauncher ({});
        tz_test::EditorTest::TearDown();
    }

    /** Pumps until the editor's card leaves its checking state. */
    bool waitForOutcome (PluginProcessorEditor& e)
    {
        // Done when a card exists and its message is no longer the checking text; the wait is up
        // to 20 s.
        return tz_test::pumpUntil (
            [&]
            {
                auto* overlay = Access::updateOverlay (e);
                return overlay != nullptr && overlay->getDialog().getMessage() != "Checking for updates...";
            },
            20000);
    }
};

TEST_F (EditorUpdateCheckTest, TheCardCoversTheEditorAndShowsTheReply)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody), 100);
    auto& e = openEditor();
    Access::useUpdateServer (e, loopback (server));

    e.checkForUpdates();
    auto* overlay = Access::updateOverlay (e);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &e);
    // The card must be the last child, so it draws over everything else in the editor.
    EXPECT_EQ (e.getIndexOfChildComponent (overlay), e.getNumChildComponents() - 1);
    EXPECT_EQ (overlay->getBounds(), e.getLocalBounds());
    EXPECT_EQ (overlay->getDialog().getMessage(), "Checking for updates...");

    // The editor's layout keeps the holder at its whole area.
    e.setSize (900, 640);
    EXPECT_EQ (overlay->getBounds(), e.getLocalBounds());

    ASSERT_TRUE (waitForOutcome (e));
    auto& card = Access::updateOverlay (e)->getDialog();
    EXPECT_EQ (card.getTitle(), "Update Available");
    EXPECT_EQ (card.getItems().size(), 3);
    EXPECT_TRUE (card.getDownloadButton().isVisible());
    EXPECT_EQ (server.requestCount(), 1);

    // A reply handed to the editor itself fills the open card the same way; an empty one means no connection.
    e.handleUpdateCheckResult ({}, "1.1.6");
    EXPECT_EQ (card.getMessage(), "Unable to check for updates.\nPlease check your internet connection.");

    card.getCloseButton().triggerClick();
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::updateOverlay (e) == nullptr; }));
    // With the card closed, a late reply must not open a new one.
    e.handleUpdateCheckResult (juce::String (newerBody), "1.1.6");
    EXPECT_EQ (Access::updateOverlay (e), nullptr);
}

TEST_F (EditorUpdateCheckTest, AReplyNestedPastTheStackIsUnreadable)
{
    // The double quote sits in a single-quoted string; the brackets after it are the reply's nesting, one parser
    // call deep each: far more than the message thread's stack holds.
    const auto body = "['\"'," + std::string (65000, '[');
    // The body stays under the size limit, so the failure can only come from parsing.
    ASSERT_LT (body.size(), static_cast<size_t> (UpdateCheckThread::maxReplyBytes));
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", body));
    auto& e = openEditor();
    Access::useUpdateServer (e, loopback (server));

    e.checkForUpdates();
    ASSERT_TRUE (waitForOutcome (e));
    auto& card = Access::updateOverlay (e)->getDialog();
    EXPECT_EQ (card.getTitle(), "Update Check");
    EXPECT_EQ (card.getMessage(), "Unable to parse update information from server.");
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (EditorUpdateCheckTest, ALongChangeListKeepsTheCardAndItsButtonsInsideTheEditor)
{
    const auto body = tz_test::longChangeListReply ("https://dl.quillmere.example/tz.exe");

    juce::StringArray launched;
    platform::setUrlLauncher (
        [&launched] (const juce::String& url)
        {
            launched.add (url);
            return true;
        });

    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        // Saved before the editor opens, so the editor restores this scale along with its size.
        saveUiScale (scale);
        launched.clear();
        auto& e = openEditor();

        {
            HostWindow host (e);
            ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::isSizeRestored (e); }));
            ASSERT_FLOAT_EQ (Access::effectiveScale (e), scale);

            e.showUpdateOverlay();
            // The reply is handed over directly, with no server involved, and fills the open card.
            e.handleUpdateCheckResult (body, "1.1.6");
            auto& card = Access::updateOverlay (e)->getDialog();
            ASSERT_EQ (card.getTitle(), "Update Available");
            ASSERT_EQ (card.getItems().size(), maxChangeItems);

            const std::pair<const char*, juce::Component*> parts[] = {
                {"card", &card}, {"Close", &card.getCloseButton()}, {"Download", &card.getDownloadButton()}};

            for (const auto& [what, part] : parts)
            {
                // Mapping through the editor's transform puts each part in editor coordinates, so
                // a part that spills out at scale 2 is caught.
                const auto area = e.getLocalArea (part, part->getLocalBounds());
                EXPECT_TRUE (e.getLocalBounds().contains (area))
                    << what << " at " << area.toString() << " in " << e.getLocalBounds().toString();
            }

            host.clickOn (card.getDownloadButton());
            EXPECT_TRUE (tz_test::pumpUntil ([&] { return !launched.isEmpty(); }, 1000));
            EXPECT_EQ (launched, juce::StringArray ("https://dl.quillmere.example/tz.exe"));

            host.clickOn (card.getCloseButton());
            EXPECT_TRUE (tz_test::pumpUntil ([&] { return Access::updateOverlay (e) == nullptr; }, 1000));
            // The editor is detached while the host still exists, so the editor does not outlive a
            // parent that is about to be destroyed.
            host.removeChildComponent (&e);
        }

        // Each scale needs a new editor, because the scale is read when the editor opens.
        editor.reset();
    }
}

TEST_F (EditorUpdateCheckTest, AReplyAfterCloseShowsNoCard)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody), 300);
    auto& e = openEditor();
    Access::useUpdateServer (e, loopback (server));
    // The card must leave no extra child behind once it closes.
    const auto children = e.getNumChildComponents();

    e.checkForUpdates();
    ASSERT_NE (Access::updateOverlay (e), nullptr);
    Access::updateOverlay (e)->getDialog().getCloseButton().triggerClick();
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return Access::updateOverlay (e) == nullptr; }));
    EXPECT_EQ (e.getNumChildComponents(), children);

    // The check thread is allowed to finish and its reply to be posted, and that reply must not
    // bring the card back.
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !Access::isUpdateCheckRunning (e); }, 20000));
    tz_test::pumpFor (100);
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (Access::updateOverlay (e), nullptr);
    EXPECT_EQ (e.getNumChildComponents(), children);
}

TEST_F (EditorUpdateCheckTest, ClosingTheEditorWhileTheServerStallsReturnsWithinTheWait)
{
    // With an empty response the server stalls rather than replying.
    LoopbackHttpServer stalling ("");
    auto& e = openEditor();
    // A 5000 ms connection timeout is far above the shutdown wait, so only the capped wait can
    // explain a quick return.
    Access::useUpdateServer (e, loopback (stalling, 5000));

    e.checkForUpdates();
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return stalling.requestCount() == 1; }));
    ASSERT_TRUE (Access::isUpdateCheckRunning (e));

    // Only the editor's destruction is timed.
    const auto start = std::chrono::steady_clock::now();
    editor.reset();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    // The wait for the thread is capped at 500 ms; the rest of the editor takes little on top.
    EXPECT_LT (elapsed, UpdateCheckController::shutdownWaitMs + 250);
    tz_test::pumpFor (200); // whatever the abandoned request still posts must find nothing to call
}
} // namespace
