#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The three dialogs of saving a transfer function: the save dialog, the question before replacing a file and
    the report of a failed save.

    Every operation returns at once; its answer comes later on the message thread, or never when the object is
    destroyed first, which also closes what it shows. The editor owns one: the system's dialogs in the plug-in
    (`SystemSaveFileDialogs`), a stand-in that tests answer directly.
*/
class SaveFileDialogs
{
public:
    virtual ~SaveFileDialogs() = default;

    /** What the save dialog shows. */
    struct Request
    {
        juce::String title;        // window title
        juce::File startingFolder; // folder it opens in
        juce::String filePattern;  // the files it lists, such as "*.tfunc"
    };

    /** Shows the save dialog; `onChosen` gets the file as typed, or an empty juce::File when the user cancelled,
        chose nothing or chose a name that cannot be saved (reported by the dialogs themselves as a failed save). A
        dialog still open is closed first, without an answer. */
    virtual void chooseFile (const Request& request, std::function<void (const juce::File&)> onChosen) = 0;

    /** Asks whether the existing file may be replaced; `onAnswer` gets true to replace it. */
    virtual void confirmOverwrite (const juce::File& file, std::function<void (bool)> onAnswer) = 0;

    /** Tells the user that the file could not be saved and why. */
    virtual void showSaveError (const juce::File& file, const juce::String& reason) = 0;

    /** True while the save dialog or the question waits for the user. */
    virtual bool isWaitingForUser() const = 0;
};
