#include "editor/update/UpdateCheckThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int readChunkBytes = 512;

// Threads handed over by owners that could not wait for them. They have been cancelled, so each ends within
// about a second; finished ones are deleted at the next hand-over, the rest when the module unloads.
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
} // namespace

UpdateCheckThread::UpdateCheckThread (const juce::String& version, Request r, ReplyHandler handler)
    : juce::Thread ("UpdateCheck"), currentVersion (version), request (std::move (r)), onReply (std::move (handler))
{
}

UpdateCheckThread::~UpdateCheckThread()
{
    cancel();
    stopThread (-1);
    stopTimer();
}

void UpdateCheckThread::cancel()
{
    signalThreadShouldExit();
    cancelStream();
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

void UpdateCheckThread::cancelStream()
{
    const std::scoped_lock lock (streamLock);
    cancelled = true;

    if (activeStream != nullptr)
        activeStream->cancel();
}

void UpdateCheckThread::hiResTimerCallback()
{
    stopTimer();
    cancelStream();
}

int UpdateCheckThread::fetch (juce::String& body)
{
    const juce::URL url (request.baseUrl + versionPath);
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (request.connectionTimeoutMs).withNumRedirectsToFollow (0);

    {
        const std::scoped_lock lock (streamLock);

        if (cancelled)
            return 0;

        activeStream = &stream;
    }

    // Take the stream back out of reach of `cancelStream` before it is destroyed, whatever way we leave.
    const auto unpublish = [this]
    {
        const std::scoped_lock lock (streamLock);
        activeStream = nullptr;
    };

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + request.replyDeadlineMs;
    int status = 0;

    if (stream.connect (nullptr) && !stream.isError())
        status = stream.getStatusCode();

    if (status != 200)
    {
        unpublish();
        return status;
    }

    juce::MemoryOutputStream received;
    char chunk[readChunkBytes];
    bool complete = false;

    while (!threadShouldExit() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (stream.isExhausted())
        {
            complete = !stream.isError();
            break;
        }

        const auto numRead = stream.read (chunk, readChunkBytes);

        if (numRead <= 0)
        {
            complete = stream.isExhausted() && !stream.isError();
            break;
        }

        if (received.getDataSize() + static_cast<size_t> (numRead) > static_cast<size_t> (maxReplyBytes))
            break;

        received.write (chunk, static_cast<size_t> (numRead));
    }

    unpublish();

    if (!complete)
        return 0;

    body = juce::String::fromUTF8 (static_cast<const char*> (received.getData()),
                                   static_cast<int> (received.getDataSize()));
    return status;
}

void UpdateCheckThread::run()
{
    startTimer (juce::jmax (1, request.replyDeadlineMs));

    juce::String body;
    const auto status = fetch (body);

    stopTimer();

    // The exit request is looked at once the request has returned: a cancelled check delivers nothing.
    if (threadShouldExit() || onReply == nullptr)
        return;

    juce::MessageManager::callAsync ([handler = onReply, status, body, version = currentVersion]
                                     { handler (status, body, version); });
}
