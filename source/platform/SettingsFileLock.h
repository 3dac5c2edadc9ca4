#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The inter-process lock of one settings file: an exclusive flock on the file's lock file (see getLockFile), which
    lies beside it in the user's own settings folder, so that no other user can take, break or hold it.

    Only a regular file owned by this user, reached without following a link, serves as the lock file; with anything
    else at its path, or when the lock is not free within the time limit, the lock is not held and isLocked says so.
    Nothing is written anywhere else, and the lock file is left in place for the next holder. */
class SettingsFileLock
{
public:
    /** Creates the settings file's folder if needed and takes the lock, waiting at most timeoutMs for another holder
        to release it; with an empty path nothing is taken. */
    SettingsFileLock (const juce::File& settingsFile, int timeoutMs);

    /** Releases the lock if it is held. */
    ~SettingsFileLock();

    /** True while the lock is held; false when it could not be taken. */
    bool isLocked() const noexcept { return locked; }

    /** The lock file of a settings file: its path with ".lock" appended. */
    static juce::File getLockFile (const juce::File& settingsFile);

    /** Makes the settings file's folder and the folders above it that are missing; true when the folder is there
        then, also when another process made one of them at the same moment (hosts that open the plug-in for the
        first time together all make the same folders). */
    static bool createSettingsFolder (const juce::File& settingsFile);

private:
    int descriptor = -1;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace platform
