#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform
{
/** Most characters that the keys of a settings file may take together; a file with more reads as empty. The
    program's own keys take a few hundred. */
inline constexpr std::int64_t maxSettingsKeyCharacters = 16 * 1024;

/** Changes to a settings file, in the order they were first made: each key with its new text, or with none where it
    was removed. */
using SettingsChanges = std::vector<std::pair<juce::String, std::optional<juce::String>>>;

/** A settings file in JUCE's XML property-file format (a "PROPERTIES" element with one "VALUE" element per key, the
    key in its "name" attribute and the text in its "val" attribute, or a value that reads as XML as its child),
    read and written as juce::PropertiesFile reads and writes that format, except that a value is kept as an element
    only when the element reads back as the very same text: every value reads back exactly as it was set or read.

    Whatever lies at the path, reading cannot hang or crash and costs work linear in the file's size: only a regular
    file (links followed) of at most maxSettingsFileSize bytes is read, with parseXmlSafely, and only kept when its
    keys take at most maxSettingsKeyCharacters. Earlier versions wrote control characters, U+FFFE and U+FFFF as
    character references that XML forbids: a file that reads only without them reads with its values without those
    characters. Anything else reads as empty and stays as it is until a value changes and the file is saved over it;
    the bytes of a file that was there but did not read as it is are kept beside it then (its name with
    ".unreadable" appended, the latest such file; where a folder takes that name, the first of ".unreadable.2" to
    ".unreadable.8" that it can take), and the new file gets the usual permission bits.

    A save writes the changes made since the file was read (each key set or removed), not the values read: under the
    file's inter-process lock (see SettingsFileLock) it reads the file again, applies them and replaces the file
    whole through writeFileAtomically, so that changes that other processes saved meanwhile stay. Where the lock is
    free at once, or off the message thread, where it is waited for as long as it takes, the save is written before
    save returns. On the message thread, where another process holds the lock, the changes are handed to
    SettingsWriter's thread, which writes them as soon as the lock comes free; until then every file opened in this
    process reads them as if they were written. A save that would write a file that reading refuses (a character XML
    forbids, a file past the size cap) fails instead and keeps the file as it was; so does one that cannot write the
    whole file (a full disk), unless changes handed on wait already: then it joins them, and the writing thread tries
    them again until they are written. A file too large for the usual form once changed is written in its own form
    with the changed keys' elements replaced, so that any file that reads takes a change that fits beside it.

    Opened for reading or for a change, no lock is taken and nothing is waited for: a save replaces the file whole,
    so a reader sees either the old file or the new one. Open the file for one read or change and destroy the object
    at once. */
class SettingsFile : public juce::PropertySet
{
public:
    /** What a file is opened for. */
    enum class Use
    {
        /** Reading only: nothing can be saved. */
        read,
        /** Reading, changing and saving. */
        change
    };

    /** What the bytes of a settings file read as. */
    struct Reading
    {
        /** The values that the file holds. */
        std::map<juce::String, juce::String> values;
        /** False when there is a file that could not be read as it is: not a regular file, unreadable, over the
            cap, no settings file, or one that read only without its references to characters XML forbids. */
        bool whole = true;
        /** True when a regular file lies at the path (its links followed). */
        bool exists = false;
        /** The file's text as UTF-8, when it read as it is. */
        std::optional<std::string> text;
    };

    /** Reads the file; with an empty path nothing is read and nothing can be saved. */
    explicit SettingsFile (const juce::File& file, Use use = Use::change);

    /** Saves pending changes. */
    ~SettingsFile() override;

    /** The file's path; empty when the system provides no settings folder. */
    const juce::File& getFile() const noexcept { return file; }

    /** Saves the changes if a value changed since the file was read or saved; true when nothing needed saving or the
        save succeeded. */
    bool saveIfNeeded();

    /** Saves the changes made since the file was read or saved (see the class): true when they were written, or were
        handed to SettingsWriter's thread to be written once the lock is free; false when the file was opened for
        reading, there is no path, the path is a folder, the file would be one that reading refuses (too large, say),
        or the write fails. */
    bool save();

    /** True when a value changed since the file was read or saved. */
    bool needsToBeSaved() const;

    /** Marks the file as changed; the change is written by the next save. */
    void propertyChanged() override;

    /** What the file at the path reads as; its values, no pending changes of this process. */
    static Reading readFile (const juce::File& file);

    /** What a file of these bytes reads as. */
    static Reading readBytes (const void* data, std::size_t size);

    /** The values that a file of these bytes reads as; none when reading refuses the file. */
    static std::map<juce::String, juce::String> readText (const void* data, std::size_t size);

    /** The text that a save writes for these values, each of which readText gives back exactly; empty when a save
        refuses them (a character XML forbids, or a file that reading would refuse). */
    static juce::String writeText (const juce::StringPairArray& values);

    /** The text that a save writes for a file that read so, once changed: writeText of its values with the changes,
        or, when that text exceeds the cap, writeTextInPlace; empty when neither reads back as those values within
        the limits. */
    static juce::String writeTextWithChanges (const Reading& reading, const SettingsChanges& changes);

    /** The file's own text with the elements of the changed keys left out and theirs added before its end tag, so
        that it grows only by what the changes add; empty when the file did not read as it is, or when the text would
        not read back as its values with the changes within the limits. */
    static juce::String writeTextInPlace (const Reading& reading, const SettingsChanges& changes);

    /** The value that a file keeps as this element reads as: the element on one line, as juce::XmlElement writes it
        with TextFormat().singleLine().withoutHeader(). Also where that writer fails (an element after a text, with
        elements or long attributes of its own, which it puts on lines of their own with a null line end): such an
        element stays on the line too. */
    static juce::String textOfElement (const juce::XmlElement& element);

private:
    juce::File file;
    Use use;
    /** The values as read (with this process's pending changes) or last saved: a save writes what differs. */
    std::map<juce::String, juce::String> saved;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace platform
