#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

/** The low-priority "UpdateCheck" thread: asks the update server for the current release and hands the reply to
    the message thread.

    The request cannot hang or grow: it has a connection time-out, a low-speed limit that ends a transfer that stalls
    for as long, a deadline for the whole reply, and a cap on the reply size counted on the bytes as they are decoded
    (whatever transfer coding the server chose), so a transfer stops at the first byte past it. Only https is spoken
    (plain http only to a loopback address, for tests), redirects are not followed and certificate checks stay on.
    `cancel` ends a request in flight at once from any thread, and a thread that does not stop in time can be handed
    to `abandon`, so that no owner ever waits for the network. Neither `cancel` nor the time-outs wait for a name
    lookup that the system's resolver has not answered: the lookup is left to end on its own, and libcurl, whose code
    it returns to, stays loaded for the life of the process. A loopback address is never asked through a proxy.
*/
class UpdateCheckThread : public juce::Thread
{
public:
    /** Receives, on the message thread, the HTTP status (0 when no reply arrived) and the reply body (empty
        unless a complete reply with status 200 arrived), together with the version that was checked. */
    using ReplyHandler = std::function<void (int statusCode, const juce::String& body, const juce::String& version)>;

    /** Where and how patiently to ask. */
    struct Request
    {
        /** Scheme and host of the update server, without a trailing slash. */
        juce::String baseUrl = productionBaseUrl;
        /** Time-out for connecting, also the longest stall of a transfer. */
        int connectionTimeoutMs = 5000;
        /** The whole reply must have arrived by then. */
        int replyDeadlineMs = 15000;
    };

    /** The maker's update server. */
    static constexpr const char* productionBaseUrl = "https://updates.quillmere.example";
    /** The maker's web site, on the same domain as the update server (the manual lives there). */
    static constexpr const char* websiteBaseUrl = "https://www.quillmere.example";
    /** The path of the version document on the update server. */
    static constexpr const char* versionPath = "/api/plugins/tessaline-zevev/version";
    /** The largest reply that is read; a longer one counts as no reply. */
    static constexpr int maxReplyBytes = 64 * 1024;

    /** A thread that will check `currentVersion` against the server named by `request`; `onReply` must be safe
        to call whenever it arrives (guard whatever it reaches). */
    UpdateCheckThread (const juce::String& currentVersion, Request request, ReplyHandler onReply);

    /** Cancels a request in flight and waits for the thread to end. */
    ~UpdateCheckThread() override;

    /** Asks the thread to exit and ends a request in flight. Once it has returned, the reply handler is never
        called, even for a reply already on its way to the message thread; a reply being handed over meanwhile on
        the message thread is waited for. Any thread. */
    void cancel();

    /** Takes ownership of a cancelled thread that has not ended yet; it is deleted once it ends (at the latest
        when the module unloads), so that its owner can go without waiting. */
    static void abandon (std::unique_ptr<UpdateCheckThread> thread);

    /** The version this thread checks. */
    const juce::String& getCurrentVersion() const noexcept { return currentVersion; }

    /** @internal */
    void run() override;

private:
    struct Delivery;

    int fetch (juce::String& body);

    const juce::String currentVersion;
    const Request request;
    const ReplyHandler onReply;

    // Shared with a posted reply, which may outlive this object.
    const std::shared_ptr<Delivery> delivery;

    // The libcurl multi handle of the request in flight (null between requests), which `cancel` wakes.
    std::mutex transferLock;
    void* activeTransfer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckThread)
};
