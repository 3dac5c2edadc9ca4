#include "editor/update/UpdateCheckOutcome.h"
#include "editor/update/UpdateCheckThread.h"
#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Kind = UpdateCheckOutcome::Kind;
using Json = nlohmann::json;

// The deepest nesting of arrays and objects in a value, walked without recursion.
int nestingOf (const Json& root)
{
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> pending{{&root, root.is_structured() ? 1 : 0}};
    while (!pending.empty())
    {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);
        if (value->is_structured())
            for (const auto& child : *value)
                if (child.is_structured())
                    pending.emplace_back (&child, depth + 1);
    }
    return deepest;
}

// The same reply parsed whole by the JSON library's own parser: what the decision must agree with. The version is
// that of the last "version" member, as in the parsed object; empty when the reply cannot give one.
juce::String versionOfParsedReply (const juce::String& body)
{
    const auto* bytes = body.toRawUTF8();
    const auto reply = Json::parse (bytes, bytes + std::strlen (bytes), nullptr, false);
    if (!reply.is_object() || nestingOf (reply) > maxReplyNesting)
        return {};
    const auto found = reply.find ("version");
    if (found == reply.end() || !found->is_string())
        return {};
    const auto& text = found->get_ref<const std::string&>();
    const auto version = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    return isValidReleaseVersion (version) ? version : juce::String();
}

// What every decision on a reply of the given body must satisfy, for a release and for a development build.
void checkDecision (const juce::String& body, const juce::String& currentVersion)
{
    const auto outcome = decideUpdateCheckOutcome (200, body, currentVersion);
    const auto version = versionOfParsedReply (body);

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
                outcome.message != "Unable to parse update information from server." || version.isNotEmpty())
                __builtin_trap();
            break;

        case Kind::developmentBuild:
        case Kind::updateAvailable:
        case Kind::upToDate:
        {
            // A readable reply is strict JSON, an object nested within the limit with a valid version string, and
            // the card shows that version.
            if (version.isEmpty())
                __builtin_trap();
            if (outcome.kind != Kind::upToDate && !outcome.message.contains ("v" + version + "\n") &&
                !outcome.message.endsWith ("v" + version))
                __builtin_trap();
            if ((outcome.kind == Kind::developmentBuild) != currentVersion.startsWith ("dev-"))
                __builtin_trap();
            if (outcome.kind == Kind::upToDate && !outcome.items.isEmpty())
                __builtin_trap();
            if (outcome.kind != Kind::developmentBuild &&
                (outcome.kind == Kind::updateAvailable) != isNewerVersion (version, currentVersion))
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
