#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "TransferCodedReplies.h"

#include "editor/update/UpdateCheckController.h"
#include "platform/SafeUrlOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using tz_test::LoopbackHttpServer;

// Expected message for transport-level failures; the tests below expect it for an HTTP 500, a
// closed port and a redirect.
const char* const connectionText = "Unable to check for updates.\nPlease check your internet connection.";
const char* const parseText = "Unable to parse update information from server.";
// Its version 1.2.0 is newer than the v1.1.6 the card reports as installed; the download link and
// the three changes are checked on the card.
const std::string newerBody = R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz.exe",)"
                              R"("changes":["Faster fits","Sharper glow","A fix for long captures"]})";

/** The editor's stand-in: a plain component the card covers. */
struct Parent : juce::Component
{
    Parent() { setSize (700, 550); }
};

UpdateCheckThread::Request requestFor (const std::string& baseUrl)
{
    return {juce::String (baseUrl), 2000, 4000};
}

/** Pumps until the open card leaves its checking state. */
bool waitForOutcome (UpdateCheckController& controller)
{
    // A closed card counts as not done; pumpUntil's result is returned, so callers can ASSERT on
    // it.
    return tz_test::pumpUntil (
        [&]
        {
            auto* overlay = controller.getOverlay();
            return overlay != nullptr && overlay->getDialog().getMessage() != "Checking for updates...";
        },
        20000);
}

TEST (UpdateCheckController, NewerVersionShowsUpdateAvailableWithBulletRows)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    Parent parent;
    UpdateCheckController controller (parent, requestFor (server.baseUrl()));

    // The card appears at once in its checking state, before the server has answered.
    controller.checkForUpdates();
    auto* overlay = controller.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &parent);
    EXPECT_TRUE (overlay->isAlwaysOnTop());
    EXPECT_EQ (overlay->getBounds(), parent.getLocalBounds());
    EXPECT_EQ (overlay->getDialog().getTitle(), "Update Check");
    EXPECT_EQ (overlay->getDialog().getMessage(), "Checking for updates...");
    EXPECT_FALSE (overlay->getDialog().getDownloadButton().isVisible());

    ASSERT_TRUE (waitForOutcome (controller));
    auto& card = controller.getOverlay()->getDialog();
    EXPECT_EQ (card.getTitle(), "Update Available");
    EXPECT_EQ (card.getMessage(), "A new version is available: v1.2.0\nYou have: v1.1.6");
    EXPECT_EQ (card.getItems(), juce::StringArray ("Faster fits", "Sharper glow", "A fix for long captures"));
    EXPECT_TRUE (card.getDownloadButton().isVisible());

    // Three rows make the card 3 x (row height + 2) + 4 taller than the same card without them.
    UpdateCheckDialog bare;
    bare.setTitle (card.getTitle());
    bare.setMessage (card.getMessage());
    // Rows are measured at width 332. With a row height h, three rows add 3 * (h + 2) + 4, e.g. h
    // = 14 gives 52 px.
    const auto rowHeight = UpdateCheckDialog::measureItemHeight ("Faster fits", 332.0f);
    ASSERT_GT (rowHeight, 0);
    EXPECT_EQ (card.getHeight(), bare.getHeight() + 3 * (rowHeight + 2) + 4);
    EXPECT_EQ (card.getWidth(), 380);
    // The card is centred within one pixel of the parent's centre.
    EXPECT_LE (card.getBounds().getCentre().getDistanceFrom (parent.getLocalBounds().getCentre()), 1);

    juce::StringArray launched;
    // The launcher records the URL instead of opening it, and is reset to empty afterwards so it
    // does not leak into later tests.
    platform::setUrlLauncher (
        [&launched] (const juce::String& url)
        {
            launched.add (url);
            return true;
        });
    card.getDownloadButton().triggerClick();
    // The launch may happen after the click returns, so the loop is pumped until a URL has been
    // recorded.
    tz_test::pumpUntil ([&] { return !launched.isEmpty(); }, 1000);
    platform::setUrlLauncher ({});
    EXPECT_EQ (launched, juce::StringArray ("https://dl.quillmere.example/tz.exe"));
}

TEST (UpdateCheckController, FailedRepliesShowTheirTexts)
{
    struct Case
    {
        const char* what;
        std::string response;
        const char* message;
    };

    // The 500 case carries a valid newer-version body, yet the expected message is the connection
    // text: the status decides, not the body.
    const Case cases[] = {
        {"not JSON", LoopbackHttpServer::makeResponse ("200 OK", "<html>hello</html>"), parseText},
        {"server error", LoopbackHttpServer::makeResponse ("500 Internal Server Error", newerBody), connectionText},
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server (c.response);
        Parent parent;
        UpdateCheckController controller (parent, requestFor (server.baseUrl()));
        controller.checkForUpdates();
        // The position is taken while the card is still checking, so the later comparison shows
        // the error text left its top-left corner in place.
        const auto topLeft = controller.getOverlay()->getDialog().getPosition();

        ASSERT_TRUE (waitForOutcome (controller)) << c.what;
        auto& card = controller.getOverlay()->getDialog();
        EXPECT_EQ (card.getTitle(), "Update Check") << c.what;
        EXPECT_EQ (card.getMessage(), c.message) << c.what;
        EXPECT_FALSE (card.getDownloadButton().isVisible()) << c.what;
        EXPECT_EQ (card.getPosition(), topLeft) << c.what << ": errors keep the card's top-left corner";
    }
}

TEST (UpdateCheckController, ClosedPortAndRedirectShowTheConnectionText)
{
    LoopbackHttpServer plain (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    // Redirects to plain; plain's zero requestCount at the end shows the redirect was not
    // followed.
    LoopbackHttpServer redirecting (LoopbackHttpServer::makeResponse (
        "302 Found", "", "Location: " + plain.baseUrl() + "/api/plugins/tessaline-zevev/version\r\n"));
    // findClosedPort binds a port, reads its number and closes it, so nothing listens there when
    // the request is made.
    const std::string closed = "http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort());

    for (const auto& baseUrl : {closed, redirecting.baseUrl()})
    {
        Parent parent;
        UpdateCheckController controller (parent, requestFor (baseUrl));
        controller.checkForUpdates();
        ASSERT_TRUE (waitForOutcome (controller)) << baseUrl;
        EXPECT_EQ (controller.getOverlay()->getDialog().getMessage(), connectionText) << baseUrl;
    }

    EXPECT_EQ (plain.requestCount(), 0);
}

TEST (UpdateCheckController, AReplyAfterCloseShowsNoCard)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    Parent parent;
    UpdateCheckController controller (parent, requestFor (server.baseUrl()));

    controller.checkForUpdates();
    // Closes the card right after starting the check, before any reply could be shown.
    controller.getOverlay()->getDialog().getCloseButton().triggerClick();
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return controller.getOverlay() == nullptr; }));
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    // Waits for the check to end, then pumps a while longer so a late reply would have had time to
    // open a card.
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return !controller.isCheckRunning(); }, 20000));
    tz_test::pumpFor (100);
    EXPECT_EQ (controller.getOverlay(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    // One request shows the check still reached the server after the card closed.
    EXPECT_EQ (server.requestCount(), 1);
}

TEST (UpdateCheckController, ChoosingAgainWhileRunningShowsTheClosedCardForThePendingReply)
{
    // The 400 ms delay keeps the request running while the card is dismissed and reopened.
    LoopbackHttpServer slow (LoopbackHttpServer::makeResponse ("200 OK", newerBody), 400);
    Parent parent;
    UpdateCheckController controller (parent, requestFor (slow.baseUrl()));

    controller.checkForUpdates();
    auto* first = controller.getOverlay();
    controller.checkForUpdates();
    EXPECT_EQ (controller.getOverlay(), first) << "a second choice while the card is open changes nothing";

    controller.dismissUpdateOverlay();
    ASSERT_EQ (controller.getOverlay(), nullptr);
    ASSERT_TRUE (controller.isCheckRunning());

    // Reopening during the pending check shows a checking card that receives the pending reply;
    // the single requestCount below shows no second request started.
    controller.checkForUpdates();
    ASSERT_NE (controller.getOverlay(), nullptr);
    EXPECT_EQ (controller.getOverlay()->getDialog().getMessage(), "Checking for updates...");

    ASSERT_TRUE (waitForOutcome (controller));
    EXPECT_EQ (controller.getOverlay()->getDialog().getTitle(), "Update Available");
    EXPECT_EQ (slow.requestCount(), 1);

    // Once the check has finished, choosing again starts a new one on a new card.
    auto* answered = controller.getOverlay();
    // After the first check has finished, a new choice gives a new overlay and a second request;
    // one child on the parent shows the old card was replaced.
    controller.checkForUpdates();
    EXPECT_NE (controller.getOverlay(), answered);
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    ASSERT_TRUE (waitForOutcome (controller));
    EXPECT_EQ (slow.requestCount(), 2);
}

TEST (UpdateCheckController, APressOutsideTheCardClosesItAPressOnItDoesNot)
{
    Parent parent;
    UpdateCheckController controller (parent, requestFor ("http://127.0.0.1:1"));
    controller.showUpdateOverlay();
    parent.setTopLeftPosition (20, 20);
    // A desktop peer is needed so presses can be injected through handleMouseEvent.
    parent.addToDesktop (0);
    parent.setVisible (true);

    const auto press = [&] (juce::Point<float> position)
    {
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        // Each press sends a down event with the left button held, then an up event with no
        // buttons, setting currentModifiers to match each one.
        for (const auto mods : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }
    };

    const auto card = controller.getOverlay()->getDialog().getBounds();
    // A point 30 px in from the card's top-left corner, so the press lands on the card.
    press (card.getPosition().toFloat() + juce::Point<float> (30.0f, 30.0f));
    tz_test::pumpFor (20);
    EXPECT_NE (controller.getOverlay(), nullptr);

    // (5, 5) in the parent lies outside the card, which is centred in the 700 x 550 parent.
    press ({5.0f, 5.0f});
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return controller.getOverlay() == nullptr; }, 1000));
    parent.removeFromDesktop();
}

TEST (UpdateCheckController, DestroyingWhileARequestRunsReturnsWithinTheWait)
{
    // A server that stalls, and replies that decode to far more than the cap from little on the wire.
    std::vector<std::pair<std::string, std::string>> responses{{"stalling server", ""}};
    // 256 MiB per coding. Only codings the installed libcurl decodes are added, so this list may
    // hold just the stalling case.
    for (const auto& [coding, coded] : tz_test::transferCodedBombs (256))
        responses.emplace_back (coding, LoopbackHttpServer::makeChunkedResponse ("200 OK", coded, coding));

    for (const auto& [what, response] : responses)
    {
        LoopbackHttpServer server (response);
        Parent parent;
        bool destroyed = false;
        {
            auto controller = std::make_unique<UpdateCheckController> (
                parent, UpdateCheckThread::Request{juce::String (server.baseUrl()), 5000, 15000});
            controller->checkForUpdates();
            ASSERT_TRUE (tz_test::pumpUntil ([&] { return server.requestCount() == 1; })) << what;
            // Extra pumping lets the request reach the stall or the decoding before the controller
            // is destroyed.
            tz_test::pumpFor (300);

            const auto start = std::chrono::steady_clock::now();
            // The destructor runs here, so the measured time covers the wait for the request plus
            // taking the card down.
            controller.reset();
            const auto elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start)
                    .count();
            destroyed = true;
            std::cout << what << ": destroying the controller took " << elapsedMs << " ms\n";

            // The wait itself is capped at 500 ms; allow a little for taking the card down.
            EXPECT_LT (elapsedMs, UpdateCheckController::shutdownWaitMs + 100) << what;
        }

        EXPECT_TRUE (destroyed) << what;
        EXPECT_EQ (parent.getNumChildComponents(), 0) << what;
        tz_test::pumpFor (200); // a reply posted by the abandoned request, if any, must find nothing to call
    }
}
} // namespace
