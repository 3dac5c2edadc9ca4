#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** One transfer-function file found by a rescan. */
struct LibraryEntry
{
    juce::File file;
    bool isFactory = false; // true for a file of the factory folder
};

/** The factory and user folders of transfer-function files: saves serialised files (a target inside the read-only
    factory folder goes to the same place in the user folder) and lists the available files, without the factory
    files the user has hidden. */
class TransferFunctionLibrary
{
public:
    /** Fills the bytes to store at the target. */
    using SerialiseFunction = std::function<void (juce::MemoryBlock& out, const juce::File& target)>;
    /** Takes the bytes of a file into the owner's model. */
    using LoadFunction = std::function<void (const void* data, int size, const juce::File& file)>;
    /** A name supplied by the owner. */
    using NameFunction = std::function<juce::String()>;
    /** Told the full path after each successful save. */
    using SavedFunction = std::function<void (const juce::String& path)>;

    /** Takes over the callables, the extension (without a dot) and the folders, and creates the user folder when it is
        missing. An empty folder stands for one the system does not provide: it is never created, scanned or written. */
    TransferFunctionLibrary (SerialiseFunction serialiseFunction, LoadFunction loadFunction, NameFunction nameFunction,
                             SavedFunction savedFunction, const juce::String& fileExtension,
                             const juce::File& factoryFolder, const juce::File& userFolder);

    /** Serialises into the target (redirected into the user folder when it lies in the factory folder) without ever
        losing the file that was there; true when the bytes were written, after which the list holds the file when it
        lies in the user folder (the folders are not walked again: that is rescan's work). */
    bool save (const juce::File& target);

    /** Saves as `save` does and says why a save failed, in words to show the user. */
    juce::Result saveWithResult (const juce::File& target);

    /** Rebuilds entries from both folders, sorted by full path ignoring case. */
    void rescan();

    /** The factory folder: all-users application data / "Quillmere" / "Transfer Functions". */
    const juce::File factoryDir;
    /** The user folder: per-user application data / "Quillmere" / "Transfer Functions". */
    const juce::File userDir;
    /** The file extension without a dot. */
    const juce::String extension;
    /** The files found by the last rescan and the files saved since, in rescan's order; empty until either. */
    juce::Array<LibraryEntry> entries;

    SerialiseFunction serialise;
    LoadFunction load;
    NameFunction name;
    SavedFunction onSaved;

private:
    /** Adds a file just written to the list in its place, as a rescan would list it. */
    void listSavedFile (const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE (TransferFunctionLibrary)
};
