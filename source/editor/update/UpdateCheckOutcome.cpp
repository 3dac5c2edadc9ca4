#include "editor/update/UpdateCheckOutcome.h"

#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
UpdateCheckOutcome makeError (UpdateCheckOutcome::Kind kind, const juce::String& message)
{
    UpdateCheckOutcome outcome;
    outcome.kind = kind;
    outcome.title = "Update Check";
    outcome.message = message;
    return outcome;
}

using Json = nlohmann::json;

// What the card shows of a reply: the last value of each of its top-level members "version", "downloadWindows" and
// "changes" (a later member of the same name replaces an earlier one, as in any JSON object).
struct ReplyFields
{
    std::optional<std::string> version;
    std::optional<std::string> link;
    std::vector<std::string> changes;
};

// Takes those fields from the JSON parser's events as they come, building nothing else, and stops the parse at the
// first value that is not an object at the top or at an array or object nested deeper than maxReplyNesting.
class ReplyFieldsReader
{
public:
    explicit ReplyFieldsReader (ReplyFields& f) : fields (f) {}

    bool null() { return scalar ("null"); }
    bool boolean (bool value) { return scalar (value ? "true" : "false"); }
    bool number_integer (Json::number_integer_t value) { return scalar (std::to_string (value)); }
    bool number_unsigned (Json::number_unsigned_t value) { return scalar (std::to_string (value)); }
    bool number_float (Json::number_float_t, const Json::string_t& text) { return scalar (text); }
    bool string (Json::string_t& value) { return scalar (value, true); }
    bool binary (Json::binary_t&) { return false; }

    bool key (Json::string_t& name)
    {
        if (depth != 1)
            return true;

        member = name == "version"           ? Member::version
                 : name == "downloadWindows" ? Member::link
                 : name == "changes"         ? Member::changes
                                             : Member::other;
        if (member == Member::version)
            fields.version.reset();
        else if (member == Member::link)
            fields.link.reset();
        else if (member == Member::changes)
            fields.changes.clear();
        return true;
    }

    bool start_object (std::size_t) { return open (true); }
    bool end_object() { return close(); }
    bool start_array (std::size_t) { return open (false); }
    bool end_array() { return close(); }

    template <class Exception> bool parse_error (std::size_t, const std::string&, const Exception&) { return false; }

private:
    enum class Member
    {
        other,
        version,
        link,
        changes
    };

    bool isChangeRow() const noexcept { return inChanges && depth == 2; }

    bool scalar (const std::string& text, bool isString = false)
    {
        if (depth == 0)
            return false; // the reply is no object

        if (depth == 1 && isString && member == Member::version)
            fields.version = text;
        else if (depth == 1 && isString && member == Member::link)
            fields.link = text;
        else if (isChangeRow() && fields.changes.size() < static_cast<std::size_t> (maxChangeItems))
            fields.changes.push_back (text);
        return true;
    }

    bool open (bool isObject)
    {
        if (depth == 0 && !isObject)
            return false; // the reply is no object

        if (depth == 1 && !isObject && member == Member::changes)
            inChanges = true;
        return ++depth <= maxReplyNesting;
    }

    bool close()
    {
        --depth;
        if (depth == 1)
            inChanges = false;
        return true;
    }

    ReplyFields& fields;
    Member member = Member::other;
    int depth = 0;
    bool inChanges = false;
};

// The fields of a reply that is strict JSON (RFC 8259, UTF-8 checked, no comments) with an object at the top;
// nothing for any other reply, or one nested too deep.
std::optional<ReplyFields> readReply (const juce::String& body)
{
    const auto* bytes = body.toRawUTF8();
    ReplyFields fields;
    ReplyFieldsReader reader (fields);

    if (!Json::sax_parse (bytes, bytes + std::strlen (bytes), &reader))
        return std::nullopt;
    return fields;
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// A juce::String ends at a NUL, which a JSON string may hold as \u0000: such a text cannot be taken whole.
bool holdsNul (const std::string& text)
{
    return text.find ('\0') != std::string::npos;
}
} // namespace

UpdateCheckOutcome decideUpdateCheckOutcome (int statusCode, const juce::String& body,
                                             const juce::String& currentVersion)
{
    using Kind = UpdateCheckOutcome::Kind;

    if (statusCode != 200 || body.isEmpty())
        return makeError (Kind::noConnection, "Unable to check for updates.\nPlease check your internet connection.");

    const auto unreadable = makeError (Kind::unreadableReply, "Unable to parse update information from server.");

    const auto reply = readReply (body);
    if (!reply.has_value() || !reply->version.has_value() || holdsNul (*reply->version))
        return unreadable;

    const auto latest = toJuceString (*reply->version);
    if (!isValidReleaseVersion (latest))
        return unreadable;

    const auto sentLink = reply->link.value_or (std::string());
    const auto link = holdsNul (sentLink) ? juce::String() : toJuceString (sentLink);

    // A change row shows its whole text, its NULs left out.
    juce::StringArray changes;
    for (auto row : reply->changes)
    {
        row.erase (std::remove (row.begin(), row.end(), '\0'), row.end());
        changes.add (toJuceString (row).substring (0, maxChangeLength));
    }

    UpdateCheckOutcome outcome;
    outcome.recentre = true;
    outcome.downloadUrl = platform::isSafeWebUrl (link) ? link : juce::String();

    if (currentVersion.startsWith ("dev-"))
    {
        outcome.kind = Kind::developmentBuild;
        outcome.title = "Development Build";
        outcome.message = "You are running a development build.\n\nLatest release: v" + latest;
        outcome.items = changes;
    }
    else if (isNewerVersion (latest, currentVersion))
    {
        outcome.kind = Kind::updateAvailable;
        outcome.title = "Update Available";
        outcome.message = "A new version is available: v" + latest + "\nYou have: v" + currentVersion;
        outcome.items = changes;
    }
    else
    {
        outcome.kind = Kind::upToDate;
        outcome.title = "You're Up to Date";
        outcome.message = "You are running the latest version. (v" + currentVersion + ")";
    }

    return outcome;
}
