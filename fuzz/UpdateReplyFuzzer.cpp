#include "editor/update/UpdateCheckOutcome.h"
#include "editor/update/UpdateCheckThread.h"
#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

#include <cstddef>
#include <cstdint>

namespace
{
using Kind = UpdateCheckOutcome::Kind;

// What every decision on a reply of the given body must satisfy, for a release and for a development build.
void checkDecision (const juce::String& body, const juce::String& currentVersion)
{
    const auto outcome = decideUpdateCheckOutcome (200, body, currentVersion);

    switch (outcome.kind)
    {
        case Kind::noConnection:
            // Only an empty body counts as no reply.
            if (body.isNotEmpty() ||
                outcome.message != "Unable to check for updates.\nPlease check your internet connection.")
                __builtin_trap();
            break;

        case Kind::unreadableReply:
            if (body.isEmpty() || outcome.title != "Update Check" ||
                outcome.message != "Unable to parse update information from server.")
                __builtin_trap();
            break;

        case Kind::developmentBuild:
        case Kind::updateAvailable:
        case Kind::upToDate:
        {
            // A readable reply is an object with a valid version string; parsing it again is safe.
            const auto reply = juce::JSON::parse (body);
            const auto version = reply.getProperty ("version", {});
            if (!reply.isObject() || !version.isString() || !isValidReleaseVersion (version.toString()))
                __builtin_trap();
            if ((outcome.kind == Kind::developmentBuild) != currentVersion.startsWith ("dev-"))
                __builtin_trap();
            if (outcome.kind == Kind::upToDate && !outcome.items.isEmpty())
                __builtin_trap();
            if (outcome.kind != Kind::developmentBuild &&
                (outcome.kind == Kind::updateAvailable) != isNewerVersion (version.toString(), currentVersion))
                __builtin_trap();
            break;
        }

        default:
            __builtin_trap();
    }

    const auto isError = outcome.kind == Kind::noConnection || outcome.kind == Kind::unreadableReply;

    if (outcome.recentre == isError || (isError && (!outcome.items.isEmpty() || outcome.downloadUrl.isNotEmpty())))
        __builtin_trap();
    if (outcome.items.size() > maxChangeItems)
        __builtin_trap();
    for (const auto& item : outcome.items)
        if (item.length() > maxChangeLength)
            __builtin_trap();
    if (outcome.downloadUrl.isNotEmpty() && !platform::isSafeWebUrl (outcome.downloadUrl))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The body as the update thread makes it from the bytes it received, which it caps.
    if (size > static_cast<std::size_t> (UpdateCheckThread::maxReplyBytes))
        return 0;

    const auto body = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    checkDecision (body, "1.1.6");
    checkDecision (body, "dev-42");
    return 0;
}
