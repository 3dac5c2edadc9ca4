#include "editor/overlays/SystemSaveFileDialogs.h"

#include "editor/overlays/DetachAndDeleteLater.h"

namespace
{
constexpr int replaceResult = 1;
} // namespace

SystemSaveFileDialogs::SystemSaveFileDialogs (juce::Component& parentToCentreOn) : parent (parentToCentreOn) {}

SystemSaveFileDialogs::~SystemSaveFileDialogs()
{
    // Destroying the chooser ends its dialog without calling back; the alert goes with this object.
    chooser.reset();

    if (alert != nullptr && alert->isCurrentlyModal (false))
        alert->exitModalState (0);

    alert.reset();
}

void SystemSaveFileDialogs::chooseFile (const Request& request, std::function<void (const juce::File&)> onChosen)
{
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> (request.title, request.startingFolder, request.filePattern, true,
                                                   false, nullptr);
    choosing = true;

    // No overwrite warning here: the flow forces the extension first and asks about the file it will really write.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags,
                          [weakThis = juce::WeakReference<SystemSaveFileDialogs> (this),
                           onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                          {
                              if (weakThis == nullptr)
                                  return;

                              weakThis->choosing = false;
                              const auto results = finished.getResults();

                              if (onChosen)
                                  onChosen (results.isEmpty() ? juce::File() : results.getFirst());
                          });
}

void SystemSaveFileDialogs::confirmOverwrite (const juce::File& file, std::function<void (bool)> onAnswer)
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Replace File?", "\"" + file.getFileName() + "\" already exists. Do you want to replace it?",
        juce::MessageBoxIconType::WarningIcon, &parent);
    window->addButton ("Replace", replaceResult, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    showAlert (std::move (window),
               [onAnswer = std::move (onAnswer)] (int result)
               {
                   if (onAnswer)
                       onAnswer (result == replaceResult);
               });
    asking = true;
}

void SystemSaveFileDialogs::showSaveError (const juce::File& file, const juce::String& reason)
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Save Failed", "\"" + file.getFileName() + "\" could not be saved.\n\n" + reason,
        juce::MessageBoxIconType::WarningIcon, &parent);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    showAlert (std::move (window), {});
}

bool SystemSaveFileDialogs::isWaitingForUser() const
{
    return choosing || asking;
}

void SystemSaveFileDialogs::showAlert (std::unique_ptr<juce::AlertWindow> window, std::function<void (int)> onResult)
{
    closeAlert();
    alert = std::move (window);
    auto* shown = alert.get();

    // The result arrives through the modal manager after the window has left its modal state; a window that was
    // replaced or closed meanwhile answers nothing.
    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [weakThis = juce::WeakReference<SystemSaveFileDialogs> (this), shown,
                                 onResult = std::move (onResult)] (int result)
                                {
                                    if (weakThis == nullptr || weakThis->alert.get() != shown)
                                        return;

                                    weakThis->closeAlert();

                                    if (onResult)
                                        onResult (result);
                                }),
                            false);
}

void SystemSaveFileDialogs::closeAlert()
{
    asking = false;

    if (alert == nullptr)
        return;

    if (alert->isCurrentlyModal (false))
        alert->exitModalState (0);

    alert->setVisible (false);
    detachAndDeleteLater (std::move (alert));
}
