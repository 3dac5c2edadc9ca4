#include "editor/update/UpdateCheckOutcome.h"

#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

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

// The JSON parser recurses once per nesting level; a reply of nothing but brackets would run the message
// thread's stack out. So the depth is counted first, reading the text the way the parser reads it:
// - a string opens with either quote kind and ends only at the same kind;
// - in a string, a backslash takes the character after it along, whatever it is (the four digits of a \u
//   escape are hex digits or the parse fails, so they are plain text either way);
// - the character after a minus sign and its whitespace is a number's first digit to the parser, even a quote
//   or a bracket; a reply that ends there is refused.
// Past the point where the parser stops (an error, or the end of the top-level value) the count may go on
// differently, but the parser reads no further.
bool isNestingShallow (const juce::String& body)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // the open string's quote; 0 outside strings

    for (auto p = body.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (!p.isEmpty())
                    p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '-')
        {
            // A minus sign with nothing after it would make the parser take the text's terminator for that digit
            // and read on past the end of the text.
            p = p.findEndOfWhitespace();

            if (p.isEmpty())
                return false;

            p.getAndAdvance();
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxReplyNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

juce::StringArray readChanges (const juce::var& changes)
{
    juce::StringArray items;

    if (const auto* array = changes.getArray())
        for (const auto& element : *array)
        {
            if (items.size() >= maxChangeItems)
                break;
            items.add (element.toString().substring (0, maxChangeLength));
        }

    return items;
}
} // namespace

UpdateCheckOutcome decideUpdateCheckOutcome (int statusCode, const juce::String& body,
                                             const juce::String& currentVersion)
{
    using Kind = UpdateCheckOutcome::Kind;

    if (statusCode != 200 || body.isEmpty())
        return makeError (Kind::noConnection, "Unable to check for updates.\nPlease check your internet connection.");

    const auto unreadable = makeError (Kind::unreadableReply, "Unable to parse update information from server.");

    if (!isNestingShallow (body))
        return unreadable;

    const auto reply = juce::JSON::parse (body);
    const auto version = reply.getProperty ("version", {});

    if (!reply.isObject() || !version.isString() || !isValidReleaseVersion (version.toString()))
        return unreadable;

    const auto latest = version.toString();
    const auto link = reply.getProperty ("downloadWindows", {}).toString();
    const auto changes = readChanges (reply.getProperty ("changes", {}));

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
