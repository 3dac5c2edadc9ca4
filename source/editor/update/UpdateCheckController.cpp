#include "editor/update/UpdateCheckController.h"

#include "platform/SafeUrlOpener.h"

UpdateCheckController::UpdateCheckController (juce::Component& owner, UpdateCheckThread::Request r,
                                              const juce::String& version)
    : parent (owner), request (std::move (r)), currentVersion (version)
{
}

UpdateCheckController::~UpdateCheckController()
{
    if (thread != nullptr && thread->isThreadRunning())
    {
        thread->cancel();

        // A request that does not give up in time is left to end on its own; nothing it does reaches us.
        if (!thread->waitForThreadToExit (shutdownWaitMs))
            UpdateCheckThread::abandon (std::move (thread));
    }

    if (overlay != nullptr)
        parent.removeChildComponent (overlay.get());

    overlay.reset();
    thread.reset();
}

bool UpdateCheckController::isCheckRunning() const
{
    return thread != nullptr && thread->isThreadRunning();
}

void UpdateCheckController::checkForUpdates()
{
    if (isCheckRunning())
    {
        // The card was closed while the request ran: show it again for the reply still to come.
        if (overlay == nullptr)
            showUpdateOverlay();
        return;
    }

    showUpdateOverlay();

    const auto serial = ++checkSerial;
    const juce::WeakReference<UpdateCheckController> guard (this);

    thread = std::make_unique<UpdateCheckThread> (
        currentVersion, request,
        [guard, serial] (int statusCode, const juce::String& response, const juce::String& version)
        {
            if (auto* controller = guard.get())
                controller->deliver (serial, statusCode, response, version);
        });

    thread->startThread (juce::Thread::Priority::low);
}

void UpdateCheckController::deliver (int serial, int statusCode, const juce::String& response,
                                     const juce::String& version)
{
    // A reply of an earlier check that was still on its way when a new one started belongs to no card.
    if (serial == checkSerial)
        handleUpdateCheckResult (statusCode, response, version);
}

void UpdateCheckController::showUpdateOverlay()
{
    auto created = std::make_unique<UpdateCheckOverlay>();
    auto& dialog = created->getDialog();
    dialog.setTitle ("Update Check");
    dialog.setMessage ("Checking for updates...");
    dialog.onClose = [this] { dismissUpdateOverlay(); };

    if (overlay != nullptr)
        parent.removeChildComponent (overlay.get());

    overlay = std::move (created);
    overlay->setAlwaysOnTop (true);
    parent.addAndMakeVisible (*overlay);
    overlay->toFront (false);
    layoutOverlay (parent.getLocalBounds());
}

void UpdateCheckController::handleUpdateCheckResult (int statusCode, const juce::String& response,
                                                     const juce::String& version)
{
    if (overlay == nullptr)
        return;

    const auto outcome = decideUpdateCheckOutcome (statusCode, response, version);
    auto& dialog = overlay->getDialog();
    dialog.onDownload = [] (const juce::String& url) { platform::openUrlInBrowser (url); };
    dialog.showOutcome (outcome);

    if (outcome.recentre)
        overlay->resized();
}

void UpdateCheckController::dismissUpdateOverlay()
{
    if (overlay == nullptr)
        return;

    parent.removeChildComponent (overlay.get());

    // Deleted by a posted call, so that the card's own button handler can close it.
    std::shared_ptr<UpdateCheckOverlay> closing (overlay.release());
    juce::MessageManager::callAsync ([closing] {});
}

void UpdateCheckController::layoutOverlay (juce::Rectangle<int> area)
{
    if (overlay != nullptr)
        overlay->setBounds (area);
}
