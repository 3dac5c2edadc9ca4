#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The inter-process lock of one settings file: an exclusive flock on the file's lock file (see getLockFile), which
    lies beside it in the user's own settings folder, so that no other user can take, break or hold it.

    Only a regular file owned by this user serves as the lock file, opened without following a link. Anything else
    at its path (a file of another user, a link, a FIFO, an empty folder) is replaced by such a file, unless the lock
    is not to be waited for at all: a new file, locked already, is made under a spare name beside it
    (".<lock file's name>.<16 hex digits>.new") and exchanged with it in one step, and what it displaced is removed
    once no holder holds it. A lock whose file was replaced while it was waited for is taken again on the file now at
    the path, so that exactly one holder at a time holds the lock on the file at the path. The lock file is left in
    place for the next holder; spare files that a holder killed during a replacement left are removed by the next
    holder, except those still locked. */
class SettingsFileLock
{
public:
    /** How long the lock may be waited for. */
    enum class Wait
    {
        /** Not at all: the lock is taken only when it is free at once and its file needs no replacing. */
        never,
        /** Only to replace a lock file that is not the user's own regular file: another holder is never waited for. */
        onlyToReplace,
        /** As long as another holder keeps it (a blocking flock: waiting holders are served as it is released). */
        asLongAsItTakes
    };

    /** What came of taking the lock. */
    enum class Status
    {
        /** The lock is held. */
        locked,
        /** Another holder has it, or its file needs replacing, and the lock was not to be waited for. */
        busy,
        /** It cannot be taken: no path, no settings folder, or a lock file that cannot be made. */
        failed
    };

    /** Creates the settings file's folder if needed and takes the lock; with an empty path nothing is taken. */
    SettingsFileLock (const juce::File& settingsFile, Wait wait);

    /** Releases the lock if it is held. */
    ~SettingsFileLock();

    /** What came of taking the lock. */
    Status getStatus() const noexcept { return status; }

    /** True while the lock is held. */
    bool isLocked() const noexcept { return status == Status::locked; }

    /** The lock file of a settings file: its path with ".lock" appended. */
    static juce::File getLockFile (const juce::File& settingsFile);

    /** Makes the settings file's folder and the folders above it that are missing; true when the folder is there
        then, also when another process made one of them at the same moment (hosts that open the plug-in for the
        first time together all make the same folders). */
    static bool createSettingsFolder (const juce::File& settingsFile);

private:
    int descriptor = -1;
    Status status = Status::failed;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace platform
