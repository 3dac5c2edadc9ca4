#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The inter-process lock of one settings file: an exclusive flock on the file's lock file (see getLockFile), which
    lies beside it in the user's own settings folder, so that no other user can take, break or hold it.

    Only a regular file owned by this user serves as the lock file, opened without following a link. Anything else
    at its path (a file of another user, a link, a FIFO, an empty folder) is replaced by such a file when the lock
    may be waited for; a lock whose file was replaced while it was waited for is taken again on the file now at the
    path, so that exactly one holder at a time holds the lock on the file at the path. The lock file is left in place
    for the next holder. */
class SettingsFileLock
{
public:
    /** How long the lock may be waited for. */
    enum class Wait
    {
        /** Not at all: the lock is taken only when it is free at once and its file needs no replacing. */
        never,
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
