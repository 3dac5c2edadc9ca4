#include "platform/SafeUrlOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include "framework/process/ChildProgram.h"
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
    // "xdg-open" from PATH's absolute folders, with the link as one argument of its own (nothing parses it on the
    // way), standard input from /dev/null, the host's standard output and error and no other descriptor of the host's
    // (a listening socket, the framework's message sockets), in a session of its own.
    auto launcher =
        framework::ChildProgram::start ({"xdg-open", {"xdg-open", url.toStdString()}, std::nullopt, {}, -1, true});

    if (!launcher.isHeld())
        return false;

    // It may run for a long time (as long as the browser, where it is the browser): reaped when it ends.
    launcher.leaveRunning();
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
