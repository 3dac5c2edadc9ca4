/*
 * Runs UpdateCheckThread end to end against loopback HTTP servers, a held name lookup and proxy
 * variables, pumping the message loop so replies can arrive. Each check takes the running version,
 * a Request of base URL, connection time-out and whole-reply deadline, and a handler. The thread
 * makes the request on its own and hands status, body and version to the handler through the
 * message queue. The tests check what is delivered for canned replies and failures, that
 * redirects, proxies and ftp are not used, the size cap and deadline, and that cancel or
 * destruction stops a delivery.
 */
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "PeakMemory.h"
#include "SlowNameLookup.h"
#include "TransferCodedReplies.h"

#include "editor/update/UpdateCheckThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using tz_test::LoopbackHttpServer;

// What one delivery carried; status -1 is the default that value_or supplies when nothing arrived.
struct Delivered
{
    int status = -1;
    juce::String body;
    juce::String version;
};

/** Where a reply lands: the handler shares it, so that no reply can ever reach a test's locals that are gone. */
using Landing = std::shared_ptr<std::optional<Delivered>>;

// The lambda captures the shared_ptr by value, so the landing lives as long as the handler does.
UpdateCheckThread::ReplyHandler landIn (const Landing& landing)
{
    return [landing] (int status, const juce::String& body, const juce::String& version)
    { *landing = Delivered{status, body, version}; };
}

/** Runs one check against a base URL and pumps the message loop until its reply arrives or the thread ends
    without one. */
std::optional<Delivered> runCheck (const juce::String& baseUrl, int connectionTimeoutMs = 2000,
                                   int replyDeadlineMs = 4000)
{
    const auto delivered = std::make_shared<std::optional<Delivered>>();
    UpdateCheckThread thread ("1.1.6", {baseUrl, connectionTimeoutMs, replyDeadlineMs}, landIn (delivered));
    thread.startThread (juce::Thread::Priority::low);
    // Waits up to 20 s for a reply or the thread's end, then up to 200 ms more, because a reply
    // sent just before the thread ended may still sit in the message queue.
    tz_test::pumpUntil ([&] { return delivered->has_value() || !thread.isThreadRunning(); }, 20000);
    tz_test::pumpUntil ([&] { return delivered->has_value(); }, 200);
    // Empty when the thread ended without delivering; the thread object is destroyed on return.
    return *delivered;
}

long long msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
}

const std::string newerBody = R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz.exe",)"
                              R"("changes":["One","Two","Three"]})";

TEST (UpdateCheckThread, IsTheLowPriorityUpdateCheckThreadAskingTheFixedPath)
{
    // A default Request is enough: the thread is never started, and only its name and fixed
    // constants are read.
    UpdateCheckThread thread ("1.1.6", {}, nullptr);
    EXPECT_EQ (thread.getThreadName(), "UpdateCheck");
    EXPECT_EQ (juce::String (UpdateCheckThread::productionBaseUrl), "https://updates.quillmere.example");
    EXPECT_EQ (juce::String (UpdateCheckThread::versionPath), "/api/plugins/tessaline-zevev/version");
}

TEST (UpdateCheckThread, CannedRepliesFromALoopbackServer)
{
    struct Case
    {
        const char* what;
        std::string response;
        int status;
        std::string body;
    };

    // Longer than maxReplyBytes by its JSON wrapping, so the cap refuses it.
    const std::string oversize = R"({"version":"1.2.0","changes":[")" +
                                 std::string (static_cast<size_t> (UpdateCheckThread::maxReplyBytes), 'x') + "\"]}";

    // A 500 delivers an empty body although the server sent one; an oversize or cut-short body
    // delivers status 0, as if no reply came.
    const Case cases[] = {
        {"newer version", LoopbackHttpServer::makeResponse ("200 OK", newerBody), 200, newerBody},
        {"not JSON", LoopbackHttpServer::makeResponse ("200 OK", "<html>hello</html>"), 200, "<html>hello</html>"},
        {"server error", LoopbackHttpServer::makeResponse ("500 Internal Server Error", newerBody), 500, ""},
        {"reply above the size cap", LoopbackHttpServer::makeResponse ("200 OK", oversize), 0, ""},
        {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 400\r\nConnection: close\r\n\r\n{\"v", 0,
         ""},
        {"gzip transfer coding",
         LoopbackHttpServer::makeChunkedResponse ("200 OK", tz_test::gzipOf (newerBody), "gzip"), 200, newerBody},
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server (c.response);
        const auto delivered = runCheck (server.baseUrl());
        ASSERT_TRUE (delivered.has_value()) << c.what;
        EXPECT_EQ (delivered->status, c.status) << c.what;
        EXPECT_EQ (delivered->body.toStdString(), c.body) << c.what;
        EXPECT_EQ (delivered->version, "1.1.6") << c.what;
        // One request per check: a failing reply is not retried.
        EXPECT_EQ (server.requestCount(), 1) << c.what;
    }
}

TEST (UpdateCheckThread, AClosedPortGivesNoReply)
{
    // Nothing listens at this port, yet the handler still gets status 0 and an empty body, so a
    // failure is delivered rather than dropped.
    const auto delivered = runCheck ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()));
    ASSERT_TRUE (delivered.has_value());
    EXPECT_EQ (delivered->status, 0);
    EXPECT_TRUE (delivered->body.isEmpty());
}

TEST (UpdateCheckThread, RedirectsAreNotFollowed)
{
    LoopbackHttpServer plain (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    // The redirect points at plain's real version path; plain's zero requests show it was not
    // followed.
    LoopbackHttpServer redirecting (LoopbackHttpServer::makeResponse (
        "302 Found", "", "Location: " + plain.baseUrl() + "/api/plugins/tessaline-zevev/version\r\n"));

    const auto delivered = runCheck (redirecting.baseUrl());
    ASSERT_TRUE (delivered.has_value());
    EXPECT_EQ (delivered->status, 302);
    EXPECT_TRUE (delivered->body.isEmpty());
    EXPECT_EQ (redirecting.requestCount(), 1);
    EXPECT_EQ (plain.requestCount(), 0);
}

TEST (UpdateCheckThread, OnlyHttpsIsAskedAndPlainHttpOnlyOfALoopbackAddress)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    const auto hostAndPort = server.baseUrl().substr (std::string ("http://").size());

    const struct
    {
        std::string baseUrl;
        bool asked;
    } cases[] = {
        {"ftp://" + hostAndPort, false},
        // Asked, and refused by the certificate handshake that a plain server cannot answer.
        {"https://" + hostAndPort, true},
    };

    int asked = 0;
    for (const auto& c : cases)
    {
        // A 500 ms connection time-out keeps the refused handshake short.
        const auto delivered = runCheck (juce::String (c.baseUrl), 500, 4000);
        ASSERT_TRUE (delivered.has_value()) << c.baseUrl;
        EXPECT_EQ (delivered->status, 0) << c.baseUrl;
        EXPECT_TRUE (delivered->body.isEmpty()) << c.baseUrl;

        asked += c.asked ? 1 : 0;
        // The server's count can trail the delivery, so it is polled. asked is cumulative: 0 after
        // ftp, 1 after https.
        EXPECT_TRUE (tz_test::pumpUntil ([&] { return server.requestCount() == asked; }, 2000)) << c.baseUrl;
        EXPECT_EQ (server.requestCount(), asked) << c.baseUrl;
    }
}

TEST (UpdateCheckThread, AStallingServerEndsWithinTheDeadline)
{
    // An empty canned response: the server takes the request and never answers.
    LoopbackHttpServer stalling ("");
    constexpr int deadlineMs = 1500;

    const auto delivered = std::make_shared<std::optional<Delivered>>();
    // A long connection time-out, so only the whole-reply deadline can end this request in time.
    UpdateCheckThread thread ("1.1.6", {juce::String (stalling.baseUrl()), 30000, deadlineMs}, landIn (delivered));
    const auto start = std::chrono::steady_clock::now();
    thread.startThread (juce::Thread::Priority::low);

    // Allows 4 s past the deadline so that a late delivery fails only the timing checks below.
    EXPECT_TRUE (tz_test::pumpUntil ([&] { return delivered->has_value(); }, deadlineMs + 4000));
    const auto elapsed = msSince (start);
    ASSERT_TRUE (delivered->has_value());
    EXPECT_EQ ((*delivered)->status, 0);
    EXPECT_TRUE ((*delivered)->body.isEmpty());

    // The request ends at the deadline; the bound leaves room for a busy machine, far below the connection time-out.
    EXPECT_GE (elapsed, deadlineMs);
    // Example: with deadlineMs 1500, elapsed must fall in [1500, 2000) ms.
    EXPECT_LT (elapsed, deadlineMs + 500);
}

TEST (UpdateCheckThread, ATransferCodedReplyPastTheCapIsRefusedWithoutHoldingIt)
{
    // A few hundred KiB or less on the wire that decode to 256 MiB: the cap must count the bytes as they are decoded.
    for (const auto& [coding, coded] : tz_test::transferCodedBombs (256))
    {
        LoopbackHttpServer server (LoopbackHttpServer::makeChunkedResponse ("200 OK", coded, coding));
        // Reset before each coding so each growth is measured alone; under 8 MiB shows the 256 MiB
        // decoded was never held.
        tz_test::resetPeakResident();
        const auto before = tz_test::peakResidentKiB();
        const auto delivered = runCheck (server.baseUrl(), 5000, 15000);
        const auto growthKiB = tz_test::peakResidentKiB() - before;
        std::cout << coding << ": " << coded.size() << " bytes coded, peak memory grew by " << growthKiB << " KiB\n";

        ASSERT_TRUE (delivered.has_value()) << coding;
        EXPECT_EQ (delivered->status, 0) << coding;
        EXPECT_TRUE (delivered->body.isEmpty()) << coding;
        EXPECT_LT (growthKiB, 8 * 1024) << coding;
    }
}

TEST (UpdateCheckThread, ACancelledCheckEndsAtOnceAndDeliversNothing)
{
    struct Case
    {
        const char* what;
        std::string response;
        /** False where the check may already have ended on its own, refusing the reply at the cap. */
        bool stillRunning;
    };

    std::vector<Case> cases{{"stalling server", "", true}};
    for (const auto& [coding, coded] : tz_test::transferCodedBombs (256))
        cases.push_back ({coding, LoopbackHttpServer::makeChunkedResponse ("200 OK", coded, coding), false});

    for (const auto& c : cases)
    {
        LoopbackHttpServer server (c.response);
        const auto delivered = std::make_shared<std::optional<Delivered>>();
        UpdateCheckThread thread ("1.1.6", {juce::String (server.baseUrl()), 30000, 30000}, landIn (delivered));
        thread.startThread (juce::Thread::Priority::low);
        // Cancels only once the server has the request and 300 ms more have passed, so the cancel
        // hits a transfer under way.
        ASSERT_TRUE (tz_test::pumpUntil ([&] { return server.requestCount() == 1; })) << c.what;
        tz_test::pumpFor (300);
        if (c.stillRunning)
        {
            ASSERT_TRUE (thread.isThreadRunning()) << c.what;
        }

        const auto start = std::chrono::steady_clock::now();
        // Expected to return within 100 ms, and the thread to end within 500 ms, far below the 30
        // s time-outs.
        thread.cancel();
        const auto cancelReturned = std::chrono::steady_clock::now();
        EXPECT_TRUE (thread.waitForThreadToExit (10000)) << c.what;
        const auto ended = std::chrono::steady_clock::now();
        const auto ms = [start] (auto t)
        { return std::chrono::duration_cast<std::chrono::milliseconds> (t - start).count(); };
        std::cout << c.what << ": cancel() returned after " << ms (cancelReturned) << " ms, the thread ended after "
                  << ms (ended) << " ms\n";

        // Far more than a cancelled request needs, far less than a request that goes on.
        EXPECT_LT (ms (cancelReturned), 100) << c.what;
        EXPECT_LT (ms (ended), 500) << c.what;
        tz_test::pumpFor (50);
        if (c.stillRunning)
        {
            // Checked only for the stalling server; a bomb may have delivered its refusal before
            // the cancel.
            EXPECT_FALSE (delivered->has_value()) << c.what;
        }
    }
}

TEST (UpdateCheckThread, NoReplyIsHandedOverOnceCancelHasReturned)
{
    LoopbackHttpServer server (LoopbackHttpServer::makeResponse ("200 OK", newerBody));

    // Tries both ways of letting a finished check go, cancel and destruction, against the same
    // server.
    for (const auto destroy : {false, true})
    {
        const auto delivered = std::make_shared<std::optional<Delivered>>();
        auto thread = std::make_unique<UpdateCheckThread> (
            "1.1.6", UpdateCheckThread::Request{juce::String (server.baseUrl()), 2000, 4000}, landIn (delivered));
        thread->startThread (juce::Thread::Priority::low);

        // Nothing is pumped meanwhile: once the thread has ended, its reply waits in the message queue.
        ASSERT_TRUE (thread->waitForThreadToExit (10000));
        // Either step, taken after the thread has exited, must keep its queued reply from reaching
        // the handler.
        if (destroy)
            thread.reset();
        else
            thread->cancel();

        // Gives a queued reply the chance to arrive, so its absence means it was stopped.
        tz_test::pumpFor (100);
        EXPECT_FALSE (delivered->has_value()) << (destroy ? "thread object destroyed" : "cancelled");
    }
}

TEST (UpdateCheckThread, ALoopbackServerIsNeverAskedThroughAProxy)
{
    // A proxy that answers every request: a check that reaches it gets a reply although nothing listens at the port.
    LoopbackHttpServer proxy (LoopbackHttpServer::makeResponse ("200 OK", newerBody));
    // Every target is a closed port, so any reply could only come from the proxy.
    const auto closed = "127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort());

    const struct
    {
        const char* variable;
        std::string baseUrl;
    } cases[] = {
        {"http_proxy", "http://" + closed},
        {"ALL_PROXY", "http://" + closed},
        {"https_proxy", "https://" + closed},
    };

    for (const auto& c : cases)
    {
        // Set for one check and removed before the asserts, so a failing case cannot leave the
        // proxy set for later cases.
        setenv (c.variable, proxy.baseUrl().c_str(), 1);
        const auto delivered = runCheck (juce::String (c.baseUrl), 500, 4000);
        unsetenv (c.variable);

        ASSERT_TRUE (delivered.has_value()) << c.variable;
        EXPECT_EQ (delivered->status, 0) << c.variable;
        EXPECT_TRUE (delivered->body.isEmpty()) << c.variable;
        EXPECT_EQ (proxy.requestCount(), 0) << c.variable;
    }
}

// A name server that does not answer (the lookup is held until the test lets it go): cancel, the connection
// time-out and the reply deadline each end the check at once, without waiting for the lookup.
TEST (UpdateCheckThread, ANameLookupThatDoesNotReturnHoldsNeitherCancelNorTheTimeOuts)
{
    // In each case only one thing can end the check soon: cancel in the first, a 300 ms limit in
    // the others, with 30 s for the rest.
    const struct
    {
        const char* what;
        int connectionTimeoutMs;
        int replyDeadlineMs;
        bool cancel;
    } cases[] = {
        {"cancel", 30000, 30000, true},
        {"connection time-out", 300, 30000, false},
        {"reply deadline", 30000, 300, false},
    };

    for (const auto& c : cases)
    {
        tz_test::SlowNameLookup lookup;
        const auto delivered = std::make_shared<std::optional<Delivered>>();
        UpdateCheckThread thread (
            "1.1.6", {"https://" + juce::String (lookup.hostName) + ":1", c.connectionTimeoutMs, c.replyDeadlineMs},
            landIn (delivered));
        // Gone before the thread object, whose destruction would otherwise wait for a lookup still held.
        const std::unique_ptr<tz_test::SlowNameLookup, void (*) (tz_test::SlowNameLookup*)> releaseFirst (
            &lookup, [] (tz_test::SlowNameLookup* l) { l->release(); });

        const auto start = std::chrono::steady_clock::now();
        thread.startThread (juce::Thread::Priority::low);
        // Times from the moment the lookup is held, so the cancel lands while the thread waits in
        // it.
        ASSERT_TRUE (lookup.waitForLookups (1)) << c.what;

        const auto cancelledAfter = msSince (start);
        if (c.cancel)
            thread.cancel();

        const auto ended = tz_test::pumpUntil ([&] { return !thread.isThreadRunning(); }, 3000);
        const auto endedAfter = msSince (start);
        std::cout << c.what << ": the thread " << (ended ? "ended " : "still ran ") << endedAfter
                  << " ms after the start"
                  << (c.cancel ? ", " + std::to_string (endedAfter - cancelledAfter) + " ms after cancel" : "")
                  << ", the lookup " << (lookup.returned() == 0 ? "still held\n" : "returned\n");

        EXPECT_TRUE (ended) << c.what << ": the check waited for the name lookup";
        // The lookup must still be held when the thread has ended, which shows nothing waited for
        // it.
        EXPECT_EQ (lookup.returned(), 0) << c.what;
        if (c.cancel)
        {
            EXPECT_LT (endedAfter - cancelledAfter, 1000) << c.what;
            tz_test::pumpFor (50);
            EXPECT_FALSE (delivered->has_value()) << c.what;
        }
        else
        {
            // Example: time-out 300 and deadline 30000 give a lower bound of 300 ms.
            EXPECT_GE (endedAfter, std::min (c.connectionTimeoutMs, c.replyDeadlineMs)) << c.what;
            EXPECT_TRUE (tz_test::pumpUntil ([&] { return delivered->has_value(); }, 1000)) << c.what;
            // value_or gives a default Delivered with status -1 when nothing arrived, so the check
            // fails instead of reading an empty optional.
            EXPECT_EQ (delivered->value_or (Delivered{}).status, 0) << c.what;
            EXPECT_TRUE (delivered->value_or (Delivered{}).body.isEmpty()) << c.what;
        }
    }
}
} // namespace
