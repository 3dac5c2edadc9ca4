#include "editor/update/UpdateCheckOutcome.h"
#include "editor/update/UpdateCheckThread.h"
#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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

// The same reply parsed whole by the JSON library's own parser: what the decision must agree with. Null unless the
// reply is an object nested within the limit. Of members that come twice, the parsed object keeps the last, as the
// decision does.
Json parsedReply (const juce::String& body)
{
    const auto* bytes = body.toRawUTF8();
    auto reply = Json::parse (bytes, bytes + std::strlen (bytes), nullptr, false);
    if (!reply.is_object() || nestingOf (reply) > maxReplyNesting)
        return nullptr;
    return reply;
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// The parsed reply's version; empty when it has none that is valid, and a text with a NUL is no valid version.
juce::String versionOf (const Json& reply)
{
    if (!reply.is_object())
        return {};
    const auto found = reply.find ("version");
    if (found == reply.end() || !found->is_string())
        return {};
    const auto& text = found->get_ref<const std::string&>();
    const auto version = toJuceString (text);
    return text.find ('\0') == std::string::npos && isValidReleaseVersion (version) ? version : juce::String();
}

// The parsed reply's link exactly as sent, when it is a string.
std::string linkOf (const Json& reply)
{
    const auto found = reply.find ("downloadWindows");
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The rows the card shows for the parsed reply's "changes", in order: a string's whole text without its NULs (cut
// to the row length); nothing known for a number or literal, whose row is its JSON text as sent.
std::vector<std::optional<juce::String>> rowsOf (const Json& reply)
{
    std::vector<std::optional<juce::String>> rows;
    const auto found = reply.find ("changes");
    if (found == reply.end() || !found->is_array())
        return rows;
    for (const auto& change : *found)
    {
        if (rows.size() == static_cast<std::size_t> (maxChangeItems))
            break;
        if (change.is_structured())
            continue;
        if (!change.is_string())
        {
            rows.emplace_back();
            continue;
        }
        auto text = change.get<std::string>();
        text.erase (std::remove (text.begin(), text.end(), '\0'), text.end());
        rows.emplace_back (toJuceString (text).substring (0, maxChangeLength));
    }
    return rows;
}

// What every decision on a reply of the given body must satisfy, for a release and for a development build.
void checkDecision (const juce::String& body, const juce::String& currentVersion)
{
    const auto outcome = decideUpdateCheckOutcome (200, body, currentVersion);
    const auto reply = parsedReply (body);
    const auto version = versionOf (reply);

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
            // The link is the one sent, whole, or none; the rows are those sent, whole.
            if (outcome.downloadUrl.isNotEmpty() && outcome.downloadUrl.toStdString() != linkOf (reply))
                __builtin_trap();
            if (outcome.kind != Kind::upToDate)
            {
                const auto rows = rowsOf (reply);
                if (static_cast<std::size_t> (outcome.items.size()) != rows.size())
                    __builtin_trap();
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].has_value() && outcome.items[static_cast<int> (i)] != *rows[i])
                        __builtin_trap();
            }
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
