#include "platform/SettingsFileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// How long to wait before trying again a lock that another process holds.
constexpr auto retryInterval = std::chrono::milliseconds (10);

// Opens the lock file, creating it readable and writable by the user alone when it is missing; -1 unless it is a
// regular file owned by this user. A link is never followed, and a FIFO opens without waiting for a writer.
int openLockFile (const juce::File& lockFile)
{
    int fd = -1;
    do
        fd = ::open (lockFile.getFullPathName().toRawUTF8(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    struct stat info = {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
        return fd;

    ::close (fd);
    return -1;
}

// Makes the folder and those above it that are missing. juce::File::createDirectory fails when another process makes
// one of them between its look and its own mkdir; here a folder that is there after all counts as made.
bool createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent == folder || !createFolder (parent))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
}
} // namespace

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, int timeoutMs)
{
    if (settingsFile == juce::File() || !createSettingsFolder (settingsFile))
        return;

    descriptor = openLockFile (getLockFile (settingsFile));
    if (descriptor < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }

        const auto error = errno;
        if (error == EINTR)
            continue;

        const auto now = std::chrono::steady_clock::now();
        if (error != EWOULDBLOCK || now >= deadline)
            break;

        // The last wait ends at the deadline, so that the whole wait never outlasts the time limit.
        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (retryInterval, deadline - now));
    }

    ::close (descriptor);
    descriptor = -1;
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor < 0)
        return;

    // Unlocking first releases the lock even where a forked child still shares the descriptor.
    while (::flock (descriptor, LOCK_UN) != 0 && errno == EINTR)
    {
    }
    ::close (descriptor);
}

juce::File SettingsFileLock::getLockFile (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

bool SettingsFileLock::createSettingsFolder (const juce::File& settingsFile)
{
    return createFolder (settingsFile.getParentDirectory());
}
} // namespace platform
