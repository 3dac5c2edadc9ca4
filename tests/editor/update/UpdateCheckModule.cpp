#include "editor/update/UpdateCheckThread.h"

#include <memory>

// Stands in for the plug-in's bundle in the unload test: the update check in a shared object of its own, the only
// thing in that test's process that links the system's libcurl, loaded and unloaded as a host does a plug-in.

/** Starts a check of the server at `baseUrl` with the plug-in's time-outs; returns the running check. */
extern "C" __attribute__ ((visibility ("default"))) void* tzStartUpdateCheck (const char* baseUrl)
{
    auto thread = std::make_unique<UpdateCheckThread> ("1.1.6", UpdateCheckThread::Request{baseUrl}, nullptr);
    thread->startThread (juce::Thread::Priority::low);
    return thread.release();
}

/** Lets a running check go as an owner that cannot wait does (a closing editor), without waiting for it. */
extern "C" __attribute__ ((visibility ("default"))) void tzAbandonUpdateCheck (void* check)
{
    UpdateCheckThread::abandon (std::unique_ptr<UpdateCheckThread> (static_cast<UpdateCheckThread*> (check)));
}
