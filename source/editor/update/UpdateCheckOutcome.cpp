#include "editor/update/UpdateCheckOutcome.h"

#include "editor/update/VersionCompare.h"
#include "platform/SafeUrlOpener.h"

#include <cstring>
#include <limits>
#include <optional>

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

using TextPointer = juce::String::CharPointerType;

// The JSON parser reads a number's integer digits into a 64-bit integer, multiplying by ten with no overflow check.
// Takes one more digit into the same integer, or returns false where the parser's arithmetic would overflow.
bool takeIntegerDigit (juce::int64& value, int digit)
{
    constexpr auto maxValue = std::numeric_limits<juce::int64>::max();
    constexpr auto minValue = std::numeric_limits<juce::int64>::min();

    // The first "digit" after a minus sign may be any character, so the value may also run negative.
    if (value > (maxValue - digit) / 10 || value < minValue / 10)
        return false;

    value = value * 10 + digit;
    return true;
}

// A number with a point or an exponent is read again from its first character by the framework's reading of a
// double. That keeps at most 18 significant digits, counting the integer digits past them into an int; the
// exponent's digits accumulate in an int too (leading zeros skipped), to which that count is then added, again
// with no overflow check. Returns where that reading stops, or nothing where its arithmetic would overflow.
std::optional<TextPointer> skipDecimalNumber (TextPointer text)
{
    constexpr int maxSignificantDigits = 18;
    constexpr auto maxInt = std::numeric_limits<int>::max();

    text = text.findEndOfWhitespace();
    const auto start = text;
    auto c = *text;

    if (c == '-' || c == '+')
        c = *++text;

    // "nan" and "inf" are read as such; any other word is no number, and the reading stops where it began.
    if (c == 'n' || c == 'N')
        return (text[1] == 'a' || text[1] == 'A') && (text[2] == 'n' || text[2] == 'N') ? text + 3 : start;

    if (c == 'i' || c == 'I')
        return (text[1] == 'n' || text[1] == 'N') && (text[2] == 'f' || text[2] == 'F') ? text + 3 : start;

    int significantDigits = 0;
    int extraExponent = 0;
    bool pointFound = false;
    bool leadingZeros = false;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = static_cast<int> (text.getAndAdvance()) - '0';

            if (significantDigits >= maxSignificantDigits)
            {
                if (!pointFound)
                    ++extraExponent;
                continue;
            }

            if (!pointFound && significantDigits == 0 && digit == 0)
            {
                leadingZeros = true;
                continue;
            }

            ++significantDigits;
        }
        else if (!pointFound && *text == '.')
        {
            ++text;
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (!leadingZeros && significantDigits == 0)
        return start;

    if (*text != 'e' && *text != 'E')
        return text;

    const auto startOfExponent = text;
    auto positive = true;
    c = *++text;

    if (c == '-' || c == '+')
    {
        positive = c == '+';
        ++text;
    }

    const auto startOfDigits = text;
    int exponent = 0;

    while (text.isDigit())
    {
        const auto digit = static_cast<int> (text.getAndAdvance()) - '0';

        if (digit != 0 || exponent != 0)
        {
            if (exponent > (maxInt - digit) / 10)
                return std::nullopt;

            exponent = exponent * 10 + digit;
        }
    }

    if (positive && exponent > maxInt - extraExponent)
        return std::nullopt;

    return text == startOfDigits ? startOfExponent : text;
}

// Reads a number the way the parser does, from its first character: for a negative number the one after the minus
// sign and its whitespace, whatever that is. Returns where the parser goes on after it, or nothing where the
// parser's arithmetic would overflow on the way.
std::optional<TextPointer> skipNumber (TextPointer first)
{
    auto p = first;
    juce::int64 value = p.getAndAdvance() - '0';

    for (;;)
    {
        const auto last = p;
        const auto c = p.getAndAdvance();
        const auto digit = static_cast<int> (c) - '0';

        if (juce::isPositiveAndBelow (digit, 10))
        {
            if (!takeIntegerDigit (value, digit))
                return std::nullopt;
        }
        else if (c == 'e' || c == 'E' || c == '.')
        {
            return skipDecimalNumber (first);
        }
        else
        {
            // The end of the number, or a syntax error at which the parser stops.
            return last;
        }
    }
}

// Three things the JSON parser does not guard against are refused before it sees the reply:
// - it reads a character in two ways: some steps decode it with the continuation bytes that are there, others
//   (skipping whitespace, matching punctuation) step over as many bytes as its first byte announces. On a
//   character cut short the two disagree, so the parser could step over a quote or a bracket that the reading
//   here takes, or over the text's end and read on past it. The reply must be UTF-8 as the framework checks it:
//   no character cut short, no stray continuation byte;
// - it recurses once per nesting level, so a reply of nothing but brackets would run the message thread's stack
//   out; the depth is counted first;
// - its arithmetic on numbers overflows, which is undefined behaviour, for long integers and exponents; every
//   number is read as the parser would read it first.
// The text is read the way the parser reads it:
// - a string opens with either quote kind and ends only at the same kind;
// - in a string, a backslash takes the character after it along, whatever it is (the four digits of a \u
//   escape are hex digits or the parse fails, so they are plain text either way);
// - outside strings a digit starts a number, and so does a minus sign: the character after it and its whitespace
//   is the number's first digit to the parser, even a quote or a bracket; a reply that ends there is refused.
// Past the point where the parser stops (an error, or the end of the top-level value) the reading may go on
// differently, but the parser reads no further.
bool isSafeToParse (const juce::String& body)
{
    // The bytes as they are: the string's own count re-encodes what it decodes, and stops at a character cut
    // short that decodes to zero.
    const auto* bytes = body.toRawUTF8();
    const auto length = juce::jmin (std::strlen (bytes), static_cast<size_t> (std::numeric_limits<int>::max()));

    if (!juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (length)))
        return false;

    int depth = 0;
    juce::juce_wchar quote = 0; // the open string's quote; 0 outside strings

    for (auto p = body.getCharPointer(); !p.isEmpty();)
    {
        const auto here = p;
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
        else if (c == '-' || (c >= '0' && c <= '9'))
        {
            auto first = here;

            if (c == '-')
            {
                // A minus sign with nothing after it would make the parser take the text's terminator for that
                // digit and read on past the end of the text.
                first = p.findEndOfWhitespace();

                if (first.isEmpty())
                    return false;
            }

            const auto end = skipNumber (first);

            if (!end.has_value())
                return false;

            // A number's reading only goes back to its first character when the parser decodes that as a digit but
            // its reading of doubles, which looks at single bytes, does not (an overlong encoding of a digit); the
            // parser stops there with a syntax error.
            if (*end != here)
                p = *end;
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

    if (!isSafeToParse (body))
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
