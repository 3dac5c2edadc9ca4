#include "platform/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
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

// A name beside the target, at most 54 bytes long, that no other writer picks and that does not end in the
// target's extension.
juce::File makeTemporarySibling (const juce::File& target)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
    return target.getSiblingFile ("." + utf8Prefix (target.getFileName(), namePrefixBytes) + "." + suffix + ".tmp");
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

// Creates the temporary file (never one that exists already) with the given permission bits, or with the usual
// ones when none are given, writes all bytes, flushes them to disk and closes it. With bits given it starts out
// readable by its owner alone, so that bytes meant for fewer readers are never open to more. On a failure after
// creating it, the file is removed again.
juce::Result writeTemporary (const juce::File& temporary, const void* data, std::size_t size,
                             std::optional<mode_t> permissions)
{
    const auto fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            permissions.has_value() ? 0600 : 0644);
    if (fd < 0)
        return fail ("Cannot create", temporary, errno);

    const auto failAndRemove = [&temporary] (const juce::String& what, int error, int openFd)
    {
        if (openFd >= 0)
            ::close (openFd);
        temporary.deleteFile();
        return fail (what, temporary, error);
    };

    if (permissions.has_value() && ::fchmod (fd, *permissions) != 0)
        return failAndRemove ("Cannot set the permissions of", errno, fd);

    const auto* bytes = static_cast<const char*> (data);
    for (std::size_t written = 0; written < size;)
    {
        const auto count = ::write (fd, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failAndRemove ("Cannot write", errno, fd);
        written += static_cast<std::size_t> (count);
    }

    if (::fsync (fd) != 0)
        return failAndRemove ("Cannot flush", errno, fd);

    if (::close (fd) != 0)
        return failAndRemove ("Cannot close", errno, -1);

    return juce::Result::ok();
}
} // namespace

juce::Result writeFileAtomically (const juce::File& target, const void* data, std::size_t size)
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

    const auto temporary = makeTemporarySibling (target);
    if (const auto written = writeTemporary (temporary, data, size, permissionsOf (target)); written.failed())
        return written;

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        temporary.deleteFile();
        return fail ("Cannot replace", target, error);
    }

    return juce::Result::ok();
}
} // namespace platform
