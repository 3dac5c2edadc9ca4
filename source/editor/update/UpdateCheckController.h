#pragma once

#include "editor/update/UpdateCheckOverlay.h"
#include "editor/update/UpdateCheckThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Runs "Check for Updates..." for the editor that owns it: shows the card over that editor, runs the
    "UpdateCheck" thread and fills the card with the reply.

    Message thread only. The reply reaches the controller through a weak reference, so a reply that arrives
    after the controller is gone does nothing; destroying the controller never waits more than
    `shutdownWaitMs` for a request in flight.
*/
class UpdateCheckController
{
public:
    /** The version of this build that is checked. */
    static constexpr const char* runningVersion = "1.1.6";
    /** The longest the owner's destruction waits for a request in flight. */
    static constexpr int shutdownWaitMs = 500;

    /** A controller whose card covers `parent`, which must outlive it; `request` names the server to ask. */
    explicit UpdateCheckController (juce::Component& parent, UpdateCheckThread::Request request = {},
                                    const juce::String& currentVersion = runningVersion);

    /** Cancels a check in flight (waiting at most `shutdownWaitMs`) and removes the card. */
    ~UpdateCheckController();

    /** Starts a check with the card in its checking state. While a check runs no second one starts; if its
        card was closed meanwhile, the card is shown again and waits for the pending reply. */
    void checkForUpdates();

    /** Creates and shows the card in its checking state over the whole parent, replacing any open card. */
    void showUpdateOverlay();

    /** Fills the open card from a reply (does nothing while no card is open). */
    void handleUpdateCheckResult (int statusCode, const juce::String& response, const juce::String& currentVersion);

    /** Closes the card: it leaves the parent at once and is deleted after the current handler has returned. */
    void dismissUpdateOverlay();

    /** Gives an open card's holder the area of the parent (its content area); call from the parent's `resized`. */
    void layoutOverlay (juce::Rectangle<int> area);

    /** The open card's holder, or null while closed. */
    UpdateCheckOverlay* getOverlay() const noexcept { return overlay.get(); }

    /** True while the "UpdateCheck" thread runs. */
    bool isCheckRunning() const;

private:
    void deliver (int serial, int statusCode, const juce::String& response, const juce::String& version);

    juce::Component& parent;
    const UpdateCheckThread::Request request;
    const juce::String currentVersion;

    std::unique_ptr<UpdateCheckOverlay> overlay;
    std::unique_ptr<UpdateCheckThread> thread;
    int checkSerial = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateCheckController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheckController)
};
