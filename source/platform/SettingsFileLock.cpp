#include "platform/SettingsFileLock.h"

#include "platform/AtomicFileWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Most times the lock is taken again because the file at the path changed under it (others replacing what they found
// there at the same moment): each replacement leaves a file that every later holder keeps.
constexpr int maxAttempts = 16;

bool isOwnRegularFile (const struct stat& info)
{
    return S_ISREG (info.st_mode) && info.st_uid == ::geteuid();
}

int flockRetrying (int fd, int operation)
{
    int result = 0;
    do
        result = ::flock (fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Opens the lock file, creating it readable and writable by the user alone when it is missing; -1 when it cannot be
// opened. A link is never followed, and a FIFO opens without waiting for a writer.
int openLockFile (const char* path)
{
    int fd = -1;
    do
        fd = ::open (path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// True when the descriptor's file is still the user's own regular file at the path.
bool isStillAtPath (int fd, const char* path)
{
    struct stat held = {};
    struct stat there = {};
    return ::fstat (fd, &held) == 0 && ::lstat (path, &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino && isOwnRegularFile (there);
}

// The spare names of a lock file's replacements: a dot, the lock file's name, a dot, 16 hexadecimal digits and ".new".
constexpr int spareDigits = 16;
const char* const spareNameEnd = ".new";

juce::String spareNameStart (const juce::File& lockFile)
{
    return "." + lockFile.getFileName() + ".";
}

bool isSpareName (const std::string& name, const std::string& start)
{
    const std::string end (spareNameEnd);
    if (name.size() != start.size() + spareDigits + end.size() || name.compare (0, start.size(), start) != 0 ||
        name.compare (name.size() - end.size(), end.size(), end) != 0)
        return false;
    return std::all_of (name.begin() + static_cast<std::ptrdiff_t> (start.size()),
                        name.begin() + static_cast<std::ptrdiff_t> (start.size() + spareDigits),
                        [] (char c) { return std::isxdigit (static_cast<unsigned char> (c)) != 0; });
}

// Removes what a replacement moved to the spare path, or a spare that a replacement killed on its way left there. A
// lock file of this user may still be held, by a holder that took it before the replacement or by a replacement at
// work: it is waited for first where that is allowed, so that no two holders ever hold the lock at once; otherwise it
// stays, and false. A folder with something in it stays too.
bool removeDisplaced (const char* spare, bool mayWait)
{
    struct stat info = {};
    if (::lstat (spare, &info) != 0)
        return true;

    if (S_ISDIR (info.st_mode))
    {
        ::rmdir (spare);
        return true;
    }

    if (isOwnRegularFile (info))
    {
        const auto fd = ::open (spare, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0)
        {
            const auto free = flockRetrying (fd, mayWait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0;
            ::close (fd);
            if (!free)
                return false;
        }
    }
    ::unlink (spare);
    return true;
}

// Removes the spares of the lock file's replacements that no replacement at work holds.
void removeAbandonedSpares (const juce::File& lockFile)
{
    const auto folder = lockFile.getParentDirectory().getFullPathName().toStdString();
    const auto start = spareNameStart (lockFile).toStdString();

    const std::unique_ptr<DIR, int (*) (DIR*)> entries (::opendir (folder.c_str()), ::closedir);
    if (entries == nullptr)
        return;

    while (const auto* entry = ::readdir (entries.get()))
        if (isSpareName (entry->d_name, start))
            removeDisplaced ((folder + "/" + entry->d_name).c_str(), false);
}

// Puts a new lock file of this user, locked already, where something else lies at the lock file's path, and returns
// its descriptor; -1 when it cannot. The two are exchanged in one step, so that a lock file that another process put
// there meanwhile is displaced only together with its holders (see removeDisplaced): where they may not be waited
// for, the two are exchanged back.
int replaceLockFile (const juce::File& lockFile, bool mayWait)
{
    const auto spare = lockFile.getSiblingFile (spareNameStart (lockFile) + makeTemporaryNameSuffix() + spareNameEnd);
    const auto sparePath = spare.getFullPathName();
    const auto path = lockFile.getFullPathName();

    const auto fd = ::open (sparePath.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return -1;

    // Nobody else knows the new file yet: taken at once.
    if (flockRetrying (fd, LOCK_EX) == 0)
    {
        if (::renameat2 (AT_FDCWD, sparePath.toRawUTF8(), AT_FDCWD, path.toRawUTF8(), RENAME_EXCHANGE) == 0)
        {
            if (removeDisplaced (sparePath.toRawUTF8(), mayWait))
                return fd;

            // Holders that took the lock on the new file meanwhile find it no longer at the path and take it again.
            if (::renameat2 (AT_FDCWD, sparePath.toRawUTF8(), AT_FDCWD, path.toRawUTF8(), RENAME_EXCHANGE) != 0)
            {
                removeDisplaced (sparePath.toRawUTF8(), true);
                return fd;
            }
        }
        else
        {
            const auto error = errno;
            // Gone meanwhile: put in place unless another process put one there first. Where the file system cannot
            // exchange two files, the new one is renamed over the old.
            if ((error == ENOENT &&
                 ::renameat2 (AT_FDCWD, sparePath.toRawUTF8(), AT_FDCWD, path.toRawUTF8(), RENAME_NOREPLACE) == 0) ||
                ((error == EINVAL || error == ENOSYS) && std::rename (sparePath.toRawUTF8(), path.toRawUTF8()) == 0))
                return fd;
        }
    }

    ::unlink (sparePath.toRawUTF8());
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

SettingsFileLock::SettingsFileLock (const juce::File& settingsFile, Wait wait)
{
    if (settingsFile == juce::File() || !createSettingsFolder (settingsFile))
        return;

    const auto lockFile = getLockFile (settingsFile);
    const auto pathName = lockFile.getFullPathName();
    const auto* path = pathName.toRawUTF8();

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        auto fd = openLockFile (path);
        struct stat info = {};
        const bool usable = fd >= 0 && ::fstat (fd, &info) == 0 && isOwnRegularFile (info);

        if (!usable)
        {
            // Something that is not the user's own regular file lies there; nothing at all there and still no file
            // means the folder does not take one.
            const auto occupied = fd >= 0 || ::lstat (path, &info) == 0;
            if (fd >= 0)
                ::close (fd);
            if (!occupied)
                return;
            if (wait == Wait::never)
            {
                status = Status::busy;
                return;
            }

            fd = replaceLockFile (lockFile, wait == Wait::asLongAsItTakes);
            if (fd < 0)
                continue;
        }
        else if (flockRetrying (fd, wait == Wait::asLongAsItTakes ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
        {
            status = errno == EWOULDBLOCK ? Status::busy : Status::failed;
            ::close (fd);
            return;
        }

        if (isStillAtPath (fd, path))
        {
            descriptor = fd;
            status = Status::locked;
            removeAbandonedSpares (lockFile);
            return;
        }

        // Replaced while it was waited for: the lock that counts is the one on the file at the path now.
        ::close (fd);
        if (wait == Wait::never)
        {
            status = Status::busy;
            return;
        }
    }
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor < 0)
        return;

    // Unlocking first releases the lock even where a forked child still shares the descriptor.
    flockRetrying (descriptor, LOCK_UN);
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
