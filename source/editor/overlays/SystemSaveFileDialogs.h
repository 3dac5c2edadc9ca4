#pragma once

#include "editor/overlays/SaveFileDialogs.h"
#include "platform/ExternalDialogProcess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** The save flow's dialogs as the user sees them: the desktop's save dialog (zenity or kdialog, run by
    `platform::ExternalDialogProcess`; the framework's own file browser where neither is installed), both without a
    modal loop, and alert windows for the question and the error report.

    The dialog's answer is the chosen path's bytes; a path that a `juce::File` cannot hold exactly (not UTF-8), or one
    longer than any path the system takes (the dialog program is killed as soon as its answer grows past that), is
    reported as a failed save and answered as a cancel, so that no other file is written in its place. The file
    browser lists such a name under another one: a name chosen there that stands for such an entry is refused alike.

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
    bool startDialogProgram (const Request& request, std::function<void (const juce::File&)>& onChosen);
    void startFileBrowser (const Request& request, std::function<void (const juce::File&)> onChosen);
    void takeDialogAnswer (const std::optional<juce::MemoryBlock>& answer, const juce::File& folder,
                           const std::function<void (const juce::File&)>& onChosen);
    void showAlert (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> onResult);
    void closeAlert();

    juce::Component& parent;
    std::unique_ptr<platform::ExternalDialogProcess> dialogProgram;
    std::unique_ptr<juce::FileChooser> chooser;
    bool choosing = false;
    std::unique_ptr<juce::AlertWindow> alert;
    bool asking = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SystemSaveFileDialogs)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemSaveFileDialogs)
};
