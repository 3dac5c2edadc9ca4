#include "editor/overlays/SystemSaveFileDialogs.h"

#include "editor/overlays/DetachAndDeleteLater.h"
#include "platform/ExactFileNames.h"

#include <optional>
#include <string>

namespace
{
constexpr int replaceResult = 1;

// Why a name from the dialog is refused.
constexpr const char* notUtf8Reason = "Its name is not UTF-8 text, so no file can be written under exactly that name.";
constexpr const char* tooLongReason = "The save dialog gave back a path longer than any the system takes.";

// The folder the dialog opens in: the starting folder, else the folder it would be made in, else the home folder.
juce::File dialogFolder (const juce::File& start)
{
    if (start.isDirectory())
        return start;

    if (start.getParentDirectory().isDirectory())
        return start.getParentDirectory();

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// The plug-in's active top-level window, which the dialog is kept in front of; 0 when none is active.
juce::uint64 activeWindowId()
{
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        return static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (top->getWindowHandle()));

    return 0;
}

// The desktop's save dialog, as the framework's chooser runs it: kdialog in a KDE session or where zenity is missing,
// else zenity; nothing where neither is installed. It opens in the folder, which is also its working directory, with
// no name filled in (a path ending in a separator names the folder and no file in it).
std::optional<platform::ExternalDialogProcess::Launch> makeDialogLaunch (const SaveFileDialogs::Request& request,
                                                                         const juce::File& folder)
{
    using platform::ExternalDialogProcess;
    const auto kdialog = ExternalDialogProcess::findInPath ("kdialog");
    const auto zenity = ExternalDialogProcess::findInPath ("zenity");
    const auto kdeSession =
        juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    const auto folderOnly = folder.getFullPathName().trimCharactersAtEnd ("/") + "/";
    const auto windowId = activeWindowId();

    ExternalDialogProcess::Launch launch;
    launch.workingDirectory = folder;
    auto& args = launch.arguments;

    if (kdialog != juce::File() && (kdeSession || zenity == juce::File()))
    {
        launch.program = kdialog;
        args.add ("kdialog");

        if (request.title.isNotEmpty())
            args.add ("--title=" + request.title);

        if (windowId != 0)
        {
            args.add ("--attach");
            args.add (juce::String (windowId));
        }

        args.add ("--getsavefilename");
        args.add (folderOnly);
        args.add ("(" + request.filePattern.replaceCharacter (';', ' ') + ")");
        return launch;
    }

    if (zenity == juce::File())
        return std::nullopt;

    launch.program = zenity;
    args.add ("zenity");
    args.add ("--file-selection");

    if (request.title.isNotEmpty())
        args.add ("--title=" + request.title);

    args.add ("--save");
    const auto& pattern = request.filePattern;

    if (pattern.isNotEmpty() && pattern != "*" && pattern != "*.*")
        args.add ("--file-filter=" + juce::StringArray::fromTokens (pattern, ";,|", "\"").joinIntoString (" "));

    args.add ("--filename=" + folderOnly);

    // zenity finds the window to stay in front of in its environment.
    if (windowId != 0)
        launch.environment.set ("WINDOWID", juce::String (windowId));

    return launch;
}

// The bytes as text, with U+FFFD for every byte that is not part of a character, to show a name to the user.
juce::String withReplacementCharacters (const char* data, size_t size)
{
    juce::String text;

    for (size_t i = 0; i < size;)
    {
        const auto lead = static_cast<unsigned char> (data[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;

        if (length > 0 && i + length <= size)
        {
            if (const auto character = platform::exactFileNameText (data + i, length))
            {
                text += *character;
                i += length;
                continue;
            }
        }

        text += juce::String::charToString (static_cast<juce::juce_wchar> (0xfffd));
        ++i;
    }

    return text;
}

// The name that the framework's file browser gives back for an entry picked in it: the entry's bytes read as UTF-8,
// as its directory listing reads them, passed through the single-line text box that holds the name to save.
juce::String nameTheFileBrowserGives (const std::string& rawName)
{
    juce::TextEditor nameBox;
    nameBox.setMultiLine (false);
    nameBox.setText (juce::String (juce::CharPointer_UTF8 (rawName.c_str())), false);
    return nameBox.getText();
}

// The raw name of an entry beside the file chosen in the file browser that the browser gives back as the chosen
// name, though a juce::File cannot name it exactly; nothing when there is none.
std::optional<std::string> findEntryTheBrowserGivesAs (const juce::File& chosen)
{
    if (chosen == juce::File())
        return std::nullopt;

    for (auto& raw : platform::findInexactEntryNames (chosen.getParentDirectory()))
        if (nameTheFileBrowserGives (raw) == chosen.getFileName())
            return std::move (raw);

    return std::nullopt;
}
} // namespace

SystemSaveFileDialogs::SystemSaveFileDialogs (juce::Component& parentToCentreOn) : parent (parentToCentreOn) {}

SystemSaveFileDialogs::~SystemSaveFileDialogs()
{
    // Destroying the dialog program or the chooser ends its dialog without calling back; the alert goes with this
    // object.
    dialogProgram.reset();
    chooser.reset();

    if (alert != nullptr && alert->isCurrentlyModal (false))
        alert->exitModalState (0);

    alert.reset();
}

void SystemSaveFileDialogs::chooseFile (const Request& request, std::function<void (const juce::File&)> onChosen)
{
    chooser.reset();
    dialogProgram.reset();
    choosing = true;

    if (!startDialogProgram (request, onChosen))
        startFileBrowser (request, std::move (onChosen));
}

bool SystemSaveFileDialogs::startDialogProgram (const Request& request,
                                                std::function<void (const juce::File&)>& onChosen)
{
    const auto folder = dialogFolder (request.startingFolder);
    const auto launch = makeDialogLaunch (request, folder);

    if (!launch.has_value())
        return false;

    // The process goes with this object, and its answer with it.
    auto process = std::make_unique<platform::ExternalDialogProcess>();
    const auto started =
        process->start (*launch, [this, folder, onChosen] (const std::optional<juce::MemoryBlock>& answer)
                        { takeDialogAnswer (answer, folder, onChosen); });

    if (started)
        dialogProgram = std::move (process);

    return started;
}

void SystemSaveFileDialogs::startFileBrowser (const Request& request, std::function<void (const juce::File&)> onChosen)
{
    chooser = std::make_unique<juce::FileChooser> (request.title, request.startingFolder, request.filePattern, false,
                                                   false, nullptr);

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
                              const auto file = results.isEmpty() ? juce::File() : results.getFirst();

                              // The browser names an entry that it cannot name exactly under another name: the
                              // file written would be another one, so the save fails, as the user is told.
                              if (const auto raw = findEntryTheBrowserGivesAs (file))
                              {
                                  weakThis->showSaveError (
                                      file.getSiblingFile (withReplacementCharacters (raw->data(), raw->size())),
                                      notUtf8Reason);

                                  if (onChosen)
                                      onChosen ({});

                                  return;
                              }

                              if (onChosen)
                                  onChosen (file);
                          });
}

void SystemSaveFileDialogs::takeDialogAnswer (const std::optional<juce::MemoryBlock>& answer, const juce::File& folder,
                                              const std::function<void (const juce::File&)>& onChosen)
{
    choosing = false;

    // No file can have that name: the save fails, as the user is told.
    if (!answer.has_value())
    {
        showSaveError ({}, tooLongReason);

        if (onChosen)
            onChosen ({});

        return;
    }

    // The chosen path on one line; nothing when the user cancelled.
    const auto* data = static_cast<const char*> (answer->getData());
    auto size = answer->getSize();

    if (size > 0 && data[size - 1] == '\n')
        --size;

    const auto named = [&folder] (const juce::String& path)
    { return path.startsWithChar ('/') ? juce::File (path) : folder.getChildFile (path); };

    if (size == 0)
    {
        if (onChosen)
            onChosen ({});

        return;
    }

    if (const auto text = platform::exactFileNameText (data, size))
    {
        if (onChosen)
            onChosen (named (*text));

        return;
    }

    // Any other name would be another file: the save fails, as the user is told.
    showSaveError (named (withReplacementCharacters (data, size)), notUtf8Reason);

    if (onChosen)
        onChosen ({});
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
    const auto what = file == juce::File() ? juce::String ("The file") : "\"" + file.getFileName() + "\"";
    auto window = std::make_unique<juce::AlertWindow> ("Save Failed", what + " could not be saved.\n\n" + reason,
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
