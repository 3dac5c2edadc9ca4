#include "platform/SafeUrlOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include "framework/process/ChildReaper.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

namespace platform
{
namespace
{
// A link is plain printable ASCII (anything else must come percent-encoded): no spaces, no control characters,
// no quotes or backslashes, nothing a shell or the launcher could split or reinterpret.
bool isForbiddenUrlCharacter (juce::juce_wchar c)
{
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\';
}

#if JUCE_LINUX || JUCE_BSD
bool launchWithoutShell (const juce::String& url)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // The browser gets standard input from /dev/null, the host's standard output and error, and nothing else: no
    // descriptor the host left open without close-on-exec (a listening socket, the framework's message sockets)
    // lives on in it.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const auto closesTheRest = posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0;
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
#endif

    // The link goes in as one argument of its own; nothing parses it on the way.
    char program[] = "xdg-open";
    juce::MemoryBlock link (url.toRawUTF8(), url.getNumBytesAsUTF8() + 1);
    char* const argv[] = {program, static_cast<char*> (link.getData()), nullptr};

    pid_t pid = 0;
    const auto result = closesTheRest ? posix_spawnp (&pid, "xdg-open", &actions, &attributes, argv, environ) : -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        return false;

    // It may run for a long time (as long as the browser, where it is the browser): reaped when it ends.
    framework::ChildReaper::shared().reapWhenEnded (pid);
    return true;
}
#endif

bool launchWithSystem (const juce::String& url)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's own opener passes the link through "/bin/sh -c"; never use it here.
    return launchWithoutShell (url);
#else
    // Elsewhere JUCE hands the link to the system's own call (no shell); it has passed the same check before.
    return juce::URL (url).launchInDefaultBrowser();
#endif
}

UrlLauncher& getInstalledLauncher()
{
    static UrlLauncher launcher;
    return launcher;
}
} // namespace

bool isSafeWebUrl (const juce::String& url)
{
    const juce::String scheme ("https://");

    if (!url.startsWith (scheme) || url.length() <= scheme.length())
        return false;

    const auto hostStart = url[scheme.length()];

    if (hostStart == '/' || hostStart == '?' || hostStart == '#' || hostStart == '@' || hostStart == ':')
        return false;

    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
        if (isForbiddenUrlCharacter (*p))
            return false;

    return true;
}

bool openUrlInBrowser (const juce::String& url)
{
    if (!isSafeWebUrl (url))
        return false;

    if (const auto& launcher = getInstalledLauncher())
        return launcher (url);

    return launchWithSystem (url);
}

void setUrlLauncher (UrlLauncher launcher)
{
    getInstalledLauncher() = std::move (launcher);
}
} // namespace platform
