#pragma once

#include "platform/SettingsFileLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace platform
{
/** Most characters that the keys of a settings file may take together; a file with more reads as empty. The
    program's own keys take a few hundred. */
inline constexpr std::int64_t maxSettingsKeyCharacters = 16 * 1024;

/** A settings file in JUCE's XML property-file format (a "PROPERTIES" element with one "VALUE" element per key, the
    key in its "name" attribute and the text in its "val" attribute, or a value that reads as XML as its child),
    read and written as juce::PropertiesFile reads and writes that format, except that a value is kept as an element
    only when the element reads back as the very same text: every value reads back exactly as it was set or read.

    Whatever lies at the path, reading cannot hang or crash and costs work linear in the file's size: only a regular
    file (links followed) of at most maxSettingsFileSize bytes is read, with parseXmlSafely, and only kept when its
    keys take at most maxSettingsKeyCharacters. Anything else reads as empty and stays as it is until a value
    changes and the file is saved over it. A save that would write a file that reading refuses fails instead, and
    keeps the file as it was; so does one that cannot write the whole file (a full disk), since the file is
    replaced whole through writeFileAtomically, which also keeps the replaced file's permission bits.

    Opened for a change, the file's inter-process lock (see SettingsFileLock) is held from the read until the object
    is destroyed, so that reading, changing and saving is one step for every process that uses the file. Another
    process holds it only for such a step; one that holds it far longer (stopped in a debugger, say) must not
    freeze the message thread, so there the lock is waited for at most messageThreadLockTimeoutMs, elsewhere at
    most lockTimeoutMs, and the file is then used without it, as isLocked says. Opened for reading, no lock is
    taken and nothing is waited for: a save replaces the file whole, so a reader sees either the old file or the
    new one. Open the file for one read or change and destroy the object at once. */
class SettingsFile : public juce::PropertySet
{
public:
    /** What a file is opened for. */
    enum class Use
    {
        /** Reading only: no lock is taken and nothing can be saved. */
        read,
        /** Reading, changing and saving, under the file's lock. */
        change
    };

    /** Longest wait on the message thread for the lock of a file opened for a change. An action of the editor
        changes at most two files (the display settings' OK: the theme and the preferences), so that it waits at
        most half a second in all for locks that another process keeps. */
    static constexpr int messageThreadLockTimeoutMs = 240;

    /** Longest wait elsewhere (a worker thread, a process without an interface), where nothing freezes meanwhile:
        long enough for holders that save at the same time, however slow the disk. */
    static constexpr int lockTimeoutMs = 5000;

    /** Reads the file, opened for a change after taking its lock; with an empty path nothing is read and nothing can
        be saved. */
    explicit SettingsFile (const juce::File& file, Use use = Use::change);

    /** Saves pending changes, then releases the lock. */
    ~SettingsFile() override;

    /** The file's path; empty when the system provides no settings folder. */
    const juce::File& getFile() const noexcept { return file; }

    /** Writes the file if a value changed since it was read or saved; true when nothing needed writing or the
        write succeeded. */
    bool saveIfNeeded();

    /** Writes every value to the file now; false when the file was opened for reading, there is no path, the path is
        a folder, the file would be one that reading refuses (too large, say), or the write fails. */
    bool save();

    /** True when a value changed since the file was read or saved. */
    bool needsToBeSaved() const;

    /** True when the file's inter-process lock is held; false when the file was opened for reading, there is no
        path or the lock could not be taken, and the file is then used without it. */
    bool isLocked() const noexcept { return processLock.isLocked(); }

    /** Marks the file as changed; the change is written by the next save. */
    void propertyChanged() override;

    /** The values that a file of these bytes reads as; none when reading refuses the file. */
    static std::map<juce::String, juce::String> readText (const void* data, std::size_t size);

    /** The text that a save writes for these values, each of which readText gives back exactly; empty when a save
        refuses them (a character XML forbids, or a file that reading would refuse). */
    static juce::String writeText (const juce::StringPairArray& values);

    /** The value that a file keeps as this element reads as: the element on one line, as juce::XmlElement writes it
        with TextFormat().singleLine().withoutHeader(). Also where that writer fails (an element after a text, with
        elements or long attributes of its own, which it puts on lines of their own with a null line end): such an
        element stays on the line too. */
    static juce::String textOfElement (const juce::XmlElement& element);

private:
    void load();

    juce::File file;
    Use use;
    SettingsFileLock processLock;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace platform
