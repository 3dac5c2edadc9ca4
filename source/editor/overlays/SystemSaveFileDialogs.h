#pragma once

#include "editor/overlays/SaveFileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The save flow's dialogs as the user sees them: the operating system's save dialog run asynchronously
    (`juce::FileChooser::launchAsync`, no modal loop) and alert windows for the question and the error report.

    It owns everything it shows: destroying it closes an open save dialog without an answer (nothing is saved)
    and takes any alert window off the screen. Message thread only.
*/
class SystemSaveFileDialogs : public SaveFileDialogs
{
public:
    /** Dialogs whose alert windows are centred over `parent`, which must outlive this object. */
    explicit SystemSaveFileDialogs (juce::Component& parent);
    ~SystemSaveFileDialogs() override;

    void chooseFile (const Request& request, std::function<void (const juce::File&)> onChosen) override;
    void confirmOverwrite (const juce::File& file, std::function<void (bool)> onAnswer) override;
    void showSaveError (const juce::File& file, const juce::String& reason) override;
    bool isWaitingForUser() const override;

private:
    void showAlert (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> onResult);
    void closeAlert();

    juce::Component& parent;
    std::unique_ptr<juce::FileChooser> chooser;
    bool choosing = false;
    std::unique_ptr<juce::AlertWindow> alert;
    bool asking = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SystemSaveFileDialogs)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemSaveFileDialogs)
};
