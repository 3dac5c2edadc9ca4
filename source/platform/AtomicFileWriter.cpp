#include "platform/AtomicFileWriter.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Bytes of the target's name that the temporary file's name repeats: enough to tell whose it is, few enough that
// the whole name stays far below the system's 255-byte limit however long the target's name is.
constexpr std::size_t namePrefixBytes = 32;

// The longest start of the name that fits in the given number of UTF-8 bytes without splitting a character.
juce::String utf8Prefix (const juce::String& name, std::size_t maxBytes)
{
    const auto* utf8 = name.toRawUTF8();
    auto length = juce::jmin (std::strlen (utf8), maxBytes);
    while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
        --length;
    return juce::String::fromUTF8 (utf8, static_cast<int> (length));
}

// The start of the names of the target's temporary files: a dot, the start of the target's name and a dot.
juce::String temporaryNameStart (const juce::File& target)
{
    return "." + utf8Prefix (target.getFileName(), namePrefixBytes) + ".";
}

// Hexadecimal digits that make a temporary file's name one that no other writer picks.
constexpr int suffixDigits = 16;
const char* const temporaryNameEnd = ".tmp";

// A name beside the target, at most 54 bytes long, that no other writer picks and that does not end in the
// target's extension.
juce::File makeTemporarySibling (const juce::File& target)
{
    return target.getSiblingFile (temporaryNameStart (target) + makeTemporaryNameSuffix() + temporaryNameEnd);
}

// True for the name of a temporary file of this writer (see makeTemporarySibling), whatever its target: a dot, 1 to
// namePrefixBytes bytes, a dot, the hexadecimal suffix and the end.
bool isTemporaryName (const std::string& name)
{
    const std::string end (temporaryNameEnd);
    const auto fixed = 2 + static_cast<std::size_t> (suffixDigits) + end.size();
    if (name.size() <= fixed || name.size() > fixed + namePrefixBytes || name.front() != '.' ||
        name.compare (name.size() - end.size(), end.size(), end) != 0)
        return false;

    const auto suffixStart = name.size() - end.size() - suffixDigits;
    if (name[suffixStart - 1] != '.')
        return false;
    for (auto i = suffixStart; i < suffixStart + suffixDigits; ++i)
        if (std::isxdigit (static_cast<unsigned char> (name[i])) == 0)
            return false;
    return true;
}

// Removes the temporary files in the target's folder that no writer holds: those of writers that crashed before their
// rename, whichever file they were writing, so that a crash leaves none behind past the next save into the folder.
// Those of writers still at work are locked and stay.
void removeAbandonedTemporaries (const juce::File& target)
{
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();

    const std::unique_ptr<DIR, int (*) (DIR*)> entries (::opendir (folder.c_str()), ::closedir);
    if (entries == nullptr)
        return;

    while (const auto* entry = ::readdir (entries.get()))
    {
        const std::string name (entry->d_name);
        if (!isTemporaryName (name))
            continue;

        const auto path = folder + "/" + name;
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;

        struct stat held = {};
        struct stat there = {};
        if (::fstat (fd, &held) == 0 && S_ISREG (held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::lstat (path.c_str(), &there) == 0 &&
            there.st_dev == held.st_dev && there.st_ino == held.st_ino)
            ::unlink (path.c_str());
        ::close (fd);
    }
}

juce::Result fail (const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail (what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (error)));
}

// The permission bits of the regular file at the path (its links followed); none when there is no such file.
std::optional<mode_t> permissionsOf (const juce::File& file)
{
    struct stat info = {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return std::nullopt;
    return info.st_mode & 0777;
}

// Creates the temporary file (never one that exists already) and locks it at once, with the given permission bits,
// or with the usual ones when none are given, writes all bytes and flushes them to disk; its descriptor, still open
// and locked, or a failure. With bits given it starts out readable by its owner alone, so that bytes meant for fewer
// readers are never open to more. On a failure after creating it, the file is removed again.
std::variant<int, juce::Result> writeTemporary (const juce::File& temporary, const void* data, std::size_t size,
                                                std::optional<mode_t> permissions)
{
    const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            permissions.has_value() ? 0600 : 0644);
    if (fd < 0)
        return fail ("Cannot create", temporary, errno);

    // Locked for as long as it exists under its name, so that no other writer takes it for one left by a crash. A
    // file system without locks leaves it unlocked; that only costs such a writer its rename, which it then tries
    // again.
    while (::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR)
    {
    }

    const auto failAndRemove = [&temporary, fd] (const juce::String& what, int error)
    {
        ::close (fd);
        temporary.deleteFile();
        return fail (what, temporary, error);
    };

    if (permissions.has_value() && ::fchmod (fd, *permissions) != 0)
        return failAndRemove ("Cannot set the permissions of", errno);

    const auto* bytes = static_cast<const char*> (data);
    for (std::size_t written = 0; written < size;)
    {
        const auto count = ::write (fd, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failAndRemove ("Cannot write", errno);
        written += static_cast<std::size_t> (count);
    }

    if (::fsync (fd) != 0)
        return failAndRemove ("Cannot flush", errno);

    return fd;
}

// Flushes the folder's entries to disk, so that a rename in it outlasts a power loss. A file system that has nothing
// to flush for a folder says so with EINVAL.
juce::Result syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail ("Cannot open the folder", folder, errno);

    const auto synced = ::fsync (fd) == 0 || errno == EINVAL;
    const auto error = errno;
    ::close (fd);
    return synced ? juce::Result::ok() : fail ("Cannot flush the folder", folder, error);
}
} // namespace

juce::String makeTemporaryNameSuffix()
{
    std::uint64_t value = 0;
    if (::getrandom (&value, sizeof (value), GRND_NONBLOCK) != static_cast<ssize_t> (sizeof (value)))
    {
        // No random source yet (early at boot): the time, the process and a count of the process's names.
        static std::atomic<std::uint64_t> count{0};
        value = static_cast<std::uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t> (::getpid()) << 32) ^ (++count << 48);
    }
    return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', suffixDigits);
}

juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size,
                                  WrittenFilePermissions permissions)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write");
    if (data == nullptr || size == 0)
        return juce::Result::fail ("Refusing to replace " + target.getFullPathName() + " with empty data");
    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder");

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail ("Folder " + folder.getFullPathName() + " does not exist");

    removeAbandonedTemporaries (target);
    const auto bits = permissions == WrittenFilePermissions::keepReplaced ? permissionsOf (target) : std::nullopt;

    // A temporary file that vanished before its rename was taken for an abandoned one by another writer of the same
    // name that looked between its creation and its lock (or on a file system without locks): written again.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt)
    {
        const auto temporary = makeTemporarySibling (target);
        const auto written = writeTemporary (temporary, data, size, bits);
        if (const auto* failure = std::get_if<juce::Result> (&written))
            return *failure;

        const auto fd = std::get<int> (written);
        const auto renamed =
            std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
        const auto error = errno;

        // The bytes are on disk already (flushed above): closing, which releases the lock, has nothing left to report.
        ::close (fd);
        if (renamed == 0)
            return syncFolder (folder);

        temporary.deleteFile();
        if (error != ENOENT || attempt == attempts)
            return fail ("Cannot replace", target, error);
    }
}
} // namespace platform
