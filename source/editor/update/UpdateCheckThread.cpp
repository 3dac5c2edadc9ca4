#include "editor/update/UpdateCheckThread.h"

#include <juce_events/juce_events.h>

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Threads handed over by owners that could not wait for them. They have been cancelled, so each ends within
// milliseconds; finished ones are deleted at the next hand-over, the rest when the module unloads.
class AbandonedThreads
{
public:
    ~AbandonedThreads()
    {
        const std::scoped_lock lock (mutex);

        for (auto& thread : threads)
            thread->stopThread (-1);
    }

    void add (std::unique_ptr<UpdateCheckThread> thread)
    {
        const std::scoped_lock lock (mutex);
        threads.erase (
            std::remove_if (threads.begin(), threads.end(), [] (const auto& t) { return !t->isThreadRunning(); }),
            threads.end());
        threads.push_back (std::move (thread));
    }

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<UpdateCheckThread>> threads;
};

// libcurl's handles for one request: the parsed URL, the transfer, and the multi handle that drives it, so that the
// update thread can wait on the transfer's sockets and on a wake-up from `cancel` at once. Released in the order
// libcurl asks for.
struct CurlHandles
{
    CurlHandles() = default;

    ~CurlHandles()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);

        curl_easy_cleanup (easy);
        curl_multi_cleanup (multi);
        curl_url_cleanup (url);
    }

    CURLU* const url = curl_url();
    CURL* const easy = curl_easy_init();
    CURLM* const multi = curl_multi_init();
    bool added = false;

    JUCE_DECLARE_NON_COPYABLE (CurlHandles)
};

// What the transfer's callbacks share with the update thread: the body so far and when to give up.
struct Reply
{
    bool shouldStop() const
    {
        return thread.threadShouldExit() || juce::Time::getMillisecondCounterHiRes() >= deadline;
    }

    const juce::Thread& thread;
    const double deadline;
    CURL* easy = nullptr;
    std::string body;
};

// Keeps the body of a reply with status 200, up to the cap. libcurl hands it over as it decodes it, so the cap
// counts decoded bytes whatever the transfer coding; refusing a byte ends the transfer.
size_t keepBody (char* data, size_t size, size_t count, void* context)
{
    auto& reply = *static_cast<Reply*> (context);
    const auto length = size * count;
    long status = 0;
    curl_easy_getinfo (reply.easy, CURLINFO_RESPONSE_CODE, &status);

    if (status != 200 || reply.shouldStop() ||
        length > static_cast<size_t> (UpdateCheckThread::maxReplyBytes) - reply.body.size())
        return CURL_WRITEFUNC_ERROR;

    reply.body.append (data, length);
    return length;
}

// Ends the transfer once the check is cancelled or its deadline has passed; libcurl calls it as the transfer goes on.
int checkProgress (void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Reply*> (context)->shouldStop() ? 1 : 0;
}

// Where the request goes, as libcurl parsed the URL (which is what it connects to).
struct Destination
{
    // The one scheme the request may use: https, or plain http to a loopback address (a test's server); null for
    // any other URL.
    const char* scheme = nullptr;
    // A loopback address, which is asked directly whatever proxy the environment names.
    bool loopback = false;
};

Destination readDestination (CURLU* url)
{
    char* scheme = nullptr;
    char* host = nullptr;
    Destination destination;

    if (curl_url_get (url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get (url, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    {
        const std::string s (scheme);
        const std::string h (host);
        destination.loopback = h == "127.0.0.1" || h == "[::1]";
        if (s == "https")
            destination.scheme = "https";
        else if (s == "http" && destination.loopback)
            destination.scheme = "http";
    }

    curl_free (scheme);
    curl_free (host);
    return destination;
}

// A transfer that ends during a name lookup may leave libcurl's lookup thread behind, to end when the system's
// resolver returns (with a name server that does not answer, tens of seconds later). That thread runs libcurl's code,
// so libcurl is kept loaded for the life of the process, even after the host has unloaded the plug-in that brought it
// in. Found by an address inside libcurl's own data (its version record), which names the library that was loaded.
bool keepLibcurlLoaded()
{
    static const auto kept = []
    {
        Dl_info library{};
        return dladdr (curl_version_info (CURLVERSION_NOW), &library) != 0 && library.dli_fname != nullptr &&
               dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    return kept;
}

// Sets up a GET of the parsed URL as the check has always asked: libcurl's own user agent and headers, no
// encodings asked for, no redirects, certificate checks on (libcurl's defaults); only the given scheme, and no proxy
// for a loopback address. Ending the transfer never waits for a name lookup still running, once libcurl is kept
// loaded for the lookup to return to.
bool configure (const CurlHandles& handles, const Destination& destination, Reply& reply, int connectionTimeoutMs)
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    const auto userAgent = std::string ("curl/") + info->version;
    auto* easy = handles.easy;

    const auto ok = curl_easy_setopt (easy, CURLOPT_CURLU, handles.url) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, destination.scheme) == CURLE_OK &&
                    (!destination.loopback || curl_easy_setopt (easy, CURLOPT_NOPROXY, "*") == CURLE_OK) &&
                    (!keepLibcurlLoaded() || curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK) &&
                    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 0L) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, keepBody) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &reply) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, checkProgress) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_XFERINFODATA, &reply) == CURLE_OK &&
                    curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;

    if (!ok || connectionTimeoutMs <= 0)
        return ok;

    // A transfer slower than 100 bytes a second for as long as connecting may take is given up.
    const auto stallSeconds = static_cast<long> ((connectionTimeoutMs + 999) / 1000);
    return curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (connectionTimeoutMs)) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK;
}

// Runs the transfer until it ends, the check is cancelled or its deadline passes, waiting on its sockets and on a
// wake-up of the multi handle between steps; true when it ended complete.
bool drive (CURLM* multi, const Reply& reply)
{
    for (;;)
    {
        if (reply.shouldStop())
            return false;

        int running = 0;
        if (curl_multi_perform (multi, &running) != CURLM_OK)
            return false;

        if (running == 0)
            break;

        const auto remainingMs = std::ceil (reply.deadline - juce::Time::getMillisecondCounterHiRes());
        if (curl_multi_poll (multi, nullptr, 0, static_cast<int> (std::clamp (remainingMs, 1.0, 1000.0)), nullptr) !=
            CURLM_OK)
            return false;
    }

    int queued = 0;
    while (auto* message = curl_multi_info_read (multi, &queued))
        if (message->msg == CURLMSG_DONE)
            return message->data.result == CURLE_OK;

    return false;
}
} // namespace

// What `cancel` and a reply posted to the message thread share: whether the check was cancelled, and a lock held
// while a reply is handed over, so that none is handed over once `cancel` has returned. Recursive, so that a handler
// may cancel or destroy the thread that called it.
struct UpdateCheckThread::Delivery
{
    std::recursive_mutex lock;
    bool cancelled = false;
};

UpdateCheckThread::UpdateCheckThread (const juce::String& version, Request r, ReplyHandler handler)
    : juce::Thread ("UpdateCheck"),
      currentVersion (version),
      request (std::move (r)),
      onReply (std::move (handler)),
      delivery (std::make_shared<Delivery>())
{
}

UpdateCheckThread::~UpdateCheckThread()
{
    cancel();
    stopThread (-1);
}

void UpdateCheckThread::cancel()
{
    signalThreadShouldExit();

    {
        const std::scoped_lock lock (delivery->lock);
        delivery->cancelled = true;
    }

    const std::scoped_lock lock (transferLock);

    if (activeTransfer != nullptr)
        curl_multi_wakeup (activeTransfer);
}

void UpdateCheckThread::abandon (std::unique_ptr<UpdateCheckThread> thread)
{
    if (thread == nullptr)
        return;

    thread->cancel();

    if (!thread->isThreadRunning())
        return;

    static AbandonedThreads abandoned;
    abandoned.add (std::move (thread));
}

int UpdateCheckThread::fetch (juce::String& body)
{
    // Made before the handles and so gone after them: releasing a transfer that has not ended still calls back.
    Reply reply{*this, juce::Time::getMillisecondCounterHiRes() + request.replyDeadlineMs};
    CurlHandles handles;
    reply.easy = handles.easy;

    if (handles.url == nullptr || handles.easy == nullptr || handles.multi == nullptr)
        return 0;

    const auto url = (request.baseUrl + versionPath).toStdString();
    if (curl_url_set (handles.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return 0;

    const auto destination = readDestination (handles.url);
    if (destination.scheme == nullptr || !configure (handles, destination, reply, request.connectionTimeoutMs))
        return 0;

    if (curl_multi_add_handle (handles.multi, handles.easy) != CURLM_OK)
        return 0;
    handles.added = true;

    {
        const std::scoped_lock lock (transferLock);

        // A cancel that came before this point found nothing to wake; it is seen here.
        if (threadShouldExit())
            return 0;

        activeTransfer = handles.multi;
    }

    const auto complete = drive (handles.multi, reply);

    {
        // Out of `cancel`'s reach before the handles go.
        const std::scoped_lock lock (transferLock);
        activeTransfer = nullptr;
    }

    long status = 0;
    curl_easy_getinfo (handles.easy, CURLINFO_RESPONSE_CODE, &status);

    if (status != 200)
        return static_cast<int> (status);

    if (!complete)
        return 0;

    body = juce::String::fromUTF8 (reply.body.data(), static_cast<int> (reply.body.size()));
    return 200;
}

void UpdateCheckThread::run()
{
    juce::String body;
    const auto status = fetch (body);

    // The exit request is looked at once the request has returned, and again when the reply arrives on the message
    // thread: a cancelled check delivers nothing.
    if (threadShouldExit() || onReply == nullptr)
        return;

    juce::MessageManager::callAsync (
        [shared = delivery, handler = onReply, status, body, version = currentVersion]
        {
            const std::scoped_lock lock (shared->lock);
            if (!shared->cancelled)
                handler (status, body, version);
        });
}
