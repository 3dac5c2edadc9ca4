#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tz_test
{
/** Another account on the machine ("nobody"), whose files and locks the tests plant; only root can act as it. */
struct OtherUser
{
    uid_t uid = 0;
    gid_t gid = 0;
};

/** The other account when this process runs as root and the account exists; none otherwise (such tests skip). */
inline std::optional<OtherUser> otherUser()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const auto* entry = ::getpwnam ("nobody");
    if (entry == nullptr)
        return std::nullopt;
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

/** True when a process of the user (with the group and no others) can enter the folder and create files in it, which
    needs every folder above it to let that user through. */
inline bool canEnterAndWrite (uid_t uid, gid_t gid, const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    const auto child = ::fork();
    if (child == 0)
    {
        // Only system calls from here on: this is a copy of a process that has other threads.
        if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0)
            ::_exit (2);
        ::_exit (::access (path.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    if (child < 0)
        return false;

    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A home folder of the user (mode 0700) in a fresh folder of the system's temporary folder that the user may pass
    through but not list (mode 0711), for processes that switch to that user: the checkout, where the tests keep
    their other files, may lie in a folder that nobody else can enter (a home of mode 0700, say). Everything in it
    is removed when this object is destroyed. */
class HomeOfUser
{
public:
    HomeOfUser (uid_t uid, gid_t gid) : user (static_cast<juce::int64> (uid))
    {
        juce::StringArray bases;
        if (const auto* temp = std::getenv ("TMPDIR"); temp != nullptr && juce::File::isAbsolutePath (temp))
            bases.add (juce::File (temp).getFullPathName());
        bases.addIfNotAlreadyThere ("/tmp");

        for (const auto& base : bases)
        {
            auto name = juce::File (base).getChildFile ("tz-other-user-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp (name.data()) == nullptr)
            {
                problems.add (base + ": " + juce::String (std::strerror (errno)));
                continue;
            }
            folder = juce::File (name);

            const auto candidate = folder.getChildFile ("home");
            const auto path = candidate.getFullPathName().toStdString();
            if (::chmod (name.c_str(), 0711) == 0 && ::mkdir (path.c_str(), 0700) == 0 &&
                ::chown (path.c_str(), uid, gid) == 0 && canEnterAndWrite (uid, gid, candidate))
            {
                home = candidate;
                return;
            }
            problems.add (base + ": the user cannot reach a folder made there");
            remove();
        }
    }

    ~HomeOfUser() { remove(); }

    HomeOfUser (const HomeOfUser&) = delete;
    HomeOfUser& operator= (const HomeOfUser&) = delete;

    /** The home folder; none when no folder the user can reach could be made (whyNot() tells why). */
    const juce::File& getHome() const noexcept { return home; }

    juce::String whyNot() const
    {
        return "no folder that user " + juce::String (user) + " can reach could be made (" +
               problems.joinIntoString ("; ") + ")";
    }

private:
    void remove()
    {
        // The user's own files inside are never followed out of the folder: links are removed, not entered.
        if (folder != juce::File())
            folder.deleteRecursively (false);
        folder = juce::File();
    }

    juce::int64 user;
    juce::File folder, home;
    juce::StringArray problems;
};

/** The names in the system's shared temporary folders that anyone can compute from a settings file's path, where
    JUCE's InterProcessLock once kept that file's lock (in /var/tmp, or in /tmp on a system without it). */
inline juce::Array<juce::File> sharedTempLockFiles (const juce::File& settingsFile)
{
    const auto name = "Quillmere-" + juce::String::toHexString (settingsFile.getFullPathName().hashCode64()) + "-" +
                      settingsFile.getFileName();
    return {juce::File ("/var/tmp").getChildFile (name), juce::File ("/tmp").getChildFile (name)};
}

/** Creates an empty file owned by the user, mode 0600, in place of anything at the path; false when that fails. */
inline bool createAsOtherUser (const OtherUser& user, const juce::File& file)
{
    file.deleteRecursively();
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto owned = ::fchown (fd, user.uid, user.gid) == 0 && ::fchmod (fd, 0600) == 0;
    ::close (fd);
    return owned;
}

/** Empty files of the user (see createAsOtherUser) at the paths, removed again when this object is destroyed. */
class OtherUsersFiles
{
public:
    OtherUsersFiles (const OtherUser& user, const juce::Array<juce::File>& paths) : files (paths)
    {
        for (const auto& file : files)
            created = createAsOtherUser (user, file) && created;
    }

    ~OtherUsersFiles()
    {
        for (const auto& file : files)
            file.deleteRecursively();
    }

    /** True when every file was created. */
    bool areCreated() const noexcept { return created; }

private:
    juce::Array<juce::File> files;
    bool created = true;
};

} // namespace tz_test
