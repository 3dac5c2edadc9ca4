/*
 * Checks decideUpdateCheckOutcome, which turns an HTTP status, a reply body and the running
 * version into the kind, title, message, change rows, download link and recentre flag shown to the
 * user. The tests call it directly, with no network. They cover a decision table of statuses and
 * versions, the caps on change rows, the nesting limit, strict JSON, numbers past a double's range
 * and bodies that are not UTF-8. The two error kinds share the fixed texts below, and every other
 * kind carries its own title and message.
 */
#include "editor/update/UpdateCheckOutcome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
using Kind = UpdateCheckOutcome::Kind;

// Expected for a missing reply or any status but 200; parseText is for a 200 reply whose body
// cannot be read.
const char* const connectionText = "Unable to check for updates.\nPlease check your internet connection.";
const char* const parseText = "Unable to parse update information from server.";

// One row of the decision table: the inputs (status, body, current version) and each outcome field
// expected back, with what naming the row in failure output.
struct DecisionCase
{
    const char* what;
    int status;
    juce::String body;
    const char* current;
    Kind kind;
    const char* title;
    juce::String message;
    // Number of change rows expected, checked even where shownItems leaves their text unchecked.
    int items;
    // Expected download link, empty where the reply has none or its link is not kept, as in the
    // shell and plain http rows.
    const char* downloadUrl;
    /** The rows shown, where a case names them. */
    juce::StringArray shownItems;
};

TEST (UpdateCheckOutcome, DecisionTable)
{
    // A reply newer than 1.1.6 with a link and three changes, reused by several rows and statuses.
    const juce::String newer = R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz.exe",)"
                               R"("changes":["One","Two","Three"]})";
    // 100000 nested arrays, far past the nesting limit tested below; the row expects an unreadable
    // reply.
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

    // Worked example: newer with 1.1.6 gives updateAvailable, 3 rows and the link, but the same
    // body under 500 or 302 gives noConnection, so a body counts only with status 200. The link is
    // dropped for http and for the quote-laden link, and kept even when up to date. dev-42 gives
    // developmentBuild while Dev-42 is treated as an ordinary older version. A NUL escape makes a
    // version unreadable but is dropped from a change row, leaving shownhidden.
    const DecisionCase cases[] = {
        {"no reply", 0, "", "1.1.6", Kind::noConnection, "Update Check", connectionText, 0, ""},
        {"empty 200", 200, "", "1.1.6", Kind::noConnection, "Update Check", connectionText, 0, ""},
        {"server error", 500, newer, "1.1.6", Kind::noConnection, "Update Check", connectionText, 0, ""},
        {"redirect", 302, newer, "1.1.6", Kind::noConnection, "Update Check", connectionText, 0, ""},
        {"not JSON", 200, "<html>oops</html>", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"not an object", 200, "[1,2]", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"no version", 200, R"({"changes":[]})", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"empty version", 200, R"({"version":""})", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"number version", 200, R"({"version":2})", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"five parts", 200, R"({"version":"1.2.3.4.5"})", "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0,
         ""},
        {"junk version", 200, R"({"version":"1.2; echo"})", "1.1.6", Kind::unreadableReply, "Update Check", parseText,
         0, ""},
        {"deep nesting", 200, deep, "1.1.6", Kind::unreadableReply, "Update Check", parseText, 0, ""},
        {"same version", 200, R"({"version":"1.1.6"})", "1.1.6", Kind::upToDate, "You're Up to Date",
         "You are running the latest version. (v1.1.6)", 0, ""},
        {"up to date with link and changes", 200,
         R"({"version":"1.1.6","downloadWindows":"https://dl.quillmere.example/tz.exe","changes":["x"]})", "1.1.6",
         Kind::upToDate, "You're Up to Date", "You are running the latest version. (v1.1.6)", 0,
         "https://dl.quillmere.example/tz.exe"},
        {"older version", 200, R"({"version":"1.0.9"})", "1.1.6", Kind::upToDate, "You're Up to Date",
         "You are running the latest version. (v1.1.6)", 0, ""},
        {"update", 200, newer, "1.1.6", Kind::updateAvailable, "Update Available",
         "A new version is available: v1.2.0\nYou have: v1.1.6", 3, "https://dl.quillmere.example/tz.exe"},
        {"changes as a string", 200, R"({"version":"1.2.0","changes":"One, Two"})", "1.1.6", Kind::updateAvailable,
         "Update Available", "A new version is available: v1.2.0\nYou have: v1.1.6", 0, ""},
        {"link through a shell", 200,
         R"({"version":"1.2.0","downloadWindows":"https://x.example/\"$(touch /tmp/owned)\""})", "1.1.6",
         Kind::updateAvailable, "Update Available", "A new version is available: v1.2.0\nYou have: v1.1.6", 0, ""},
        {"plain http link", 200, R"({"version":"1.2.0","downloadWindows":"http://x.example/tz.exe"})", "1.1.6",
         Kind::updateAvailable, "Update Available", "A new version is available: v1.2.0\nYou have: v1.1.6", 0, ""},
        {"development build", 200, R"({"version":"1.0.0","changes":["Fix"]})", "dev-42", Kind::developmentBuild,
         "Development Build", "You are running a development build.\n\nLatest release: v1.0.0", 1, ""},
        {"prefix is case-sensitive", 200, R"({"version":"1.0.0"})", "Dev-42", Kind::updateAvailable, "Update Available",
         "A new version is available: v1.0.0\nYou have: vDev-42", 0, ""},
        {"a NUL after the version", 200, R"({"version":"9.9.9\u0000 and anything"})", "1.1.6", Kind::unreadableReply,
         "Update Check", parseText, 0, ""},
        {"a NUL inside the version", 200, R"({"version":"9\u0000.9.9.9.9.9.9"})", "1.1.6", Kind::unreadableReply,
         "Update Check", parseText, 0, ""},
        {"a NUL inside the link", 200, R"({"version":"1.2.0","downloadWindows":"https://a.example/\u0000 x"})", "1.1.6",
         Kind::updateAvailable, "Update Available", "A new version is available: v1.2.0\nYou have: v1.1.6", 0, ""},
        {"NULs inside a change row", 200, R"({"version":"1.2.0","changes":["\u0000shown\u0000hidden\u0000"]})", "1.1.6",
         Kind::updateAvailable, "Update Available", "A new version is available: v1.2.0\nYou have: v1.1.6", 1, "",
         juce::StringArray ("shownhidden")},
    };

    for (const auto& c : cases)
    {
        const auto outcome = decideUpdateCheckOutcome (c.status, c.body, c.current);
        EXPECT_EQ (outcome.kind, c.kind) << c.what;
        EXPECT_EQ (outcome.title, juce::String (c.title)) << c.what;
        EXPECT_EQ (outcome.message, c.message) << c.what;
        EXPECT_EQ (outcome.items.size(), c.items) << c.what;
        EXPECT_EQ (outcome.downloadUrl, juce::String (c.downloadUrl)) << c.what;
        // Most rows leave shownItems empty, so only rows that name their rows have the text
        // compared.
        if (!c.shownItems.isEmpty())
        {
            EXPECT_EQ (outcome.items.joinIntoString ("\n"), c.shownItems.joinIntoString ("\n")) << c.what;
        }
        // recentre is expected true for upToDate, updateAvailable and developmentBuild, and false
        // for the two error kinds.
        const auto isError = c.kind == Kind::noConnection || c.kind == Kind::unreadableReply;
        EXPECT_EQ (outcome.recentre, !isError) << c.what;
    }
}

// Expects both caps at once: of 3 × maxChangeItems rows, each 3 × maxChangeLength long, the first
// maxChangeItems are kept in order and each is cut to exactly maxChangeLength.
TEST (UpdateCheckOutcome, ChangesAreCapped)
{
    juce::StringArray changes;
    // Each row starts with its index so the kept order can be checked; row 0 is "0xxx…", hence the
    // 0x prefix expected below.
    for (int i = 0; i < 3 * maxChangeItems; ++i)
        changes.add ("\"" + juce::String (i) + juce::String::repeatedString ("x", 3 * maxChangeLength) + "\"");

    // Version 9.0 is newer than 1.1.6, so the outcome is updateAvailable and carries the rows.
    const auto body = R"({"version":"9.0","changes":[)" + changes.joinIntoString (",") + "]}";
    const auto outcome = decideUpdateCheckOutcome (200, body, "1.1.6");

    ASSERT_EQ (outcome.items.size(), maxChangeItems);
    EXPECT_TRUE (outcome.items[0].startsWith ("0x"));
    EXPECT_TRUE (outcome.items[maxChangeItems - 1].startsWith (juce::String (maxChangeItems - 1)));
    for (const auto& item : outcome.items)
        EXPECT_EQ (item.length(), maxChangeLength);
}

/** A reply with a newer version whose "trick" value comes first, then `levels` levels of nesting in all. */
juce::String replyWithTrick (const juce::String& trick, int levels)
{
    // Example: levels 3 gives {"version":"1.2.0","trick":T,"deep":[[]]}, the object plus two
    // arrays.
    const auto arrays = levels - 1; // the reply's own object is the first level
    return R"({"version":"1.2.0","trick":)" + trick + R"(,"deep":)" + juce::String::repeatedString ("[", arrays) +
           juce::String::repeatedString ("]", arrays) + "}";
}

// Each trick sits before the nesting and puts quotes, escapes, brackets or a number in the reply's
// path. The limit is expected to fall at the same depth whatever the trick holds.
TEST (UpdateCheckOutcome, NestingPastTheLimitIsUnreadableWhateverComesBeforeIt)
{
    // Each trick is a value without nesting of its own; whatever it holds, a reply nested to the limit after it is
    // read, and one level more is unreadable.
    const struct
    {
        const char* what;
        const char* trick;
    } cases[] = {
        {"a plain string", R"("plain")"},
        {"a single quote in a string", R"("'")"},
        {"an escaped quote", R"("\"")"},
        {"a backslash before the closing quote", R"("C:\\")"},
        {"\\u escapes of quotes and brackets", R"("\u0022\u0027\u005B\u007b")"},
        {"opening brackets in a string", R"("[[{{[[{{[[{{[[{{[[")"},
        {"closing brackets in a string", R"("]]}}]]}}]]}}]]}}]]")"},
        {"a number", "-12.5e-3"},
    };

    for (const auto& c : cases)
    {
        // At exactly maxReplyNesting levels the reply is read, so version 1.2.0 against 1.1.6
        // yields updateAvailable.
        const auto read = decideUpdateCheckOutcome (200, replyWithTrick (c.trick, maxReplyNesting), "1.1.6");
        EXPECT_EQ (read.kind, Kind::updateAvailable) << c.what;
        const auto tooDeep = decideUpdateCheckOutcome (200, replyWithTrick (c.trick, maxReplyNesting + 1), "1.1.6");
        EXPECT_EQ (tooDeep.kind, Kind::unreadableReply) << c.what;
        EXPECT_EQ (tooDeep.message, juce::String (parseText)) << c.what;
    }

    // Brackets and quotes in the change lines of a real reply are text.
    const auto legitimate = decideUpdateCheckOutcome (
        200,
        R"({"version":"1.2.0","changes":["Fixed [issue 12] in {preset} loading","Nested [[1,2],[3]] tables save",)"
        R"("Names with ' and \" keep their quotes","]]]] no longer confuses the reader"]})",
        "1.1.6");
    EXPECT_EQ (legitimate.kind, Kind::updateAvailable);
    // Rows come back in order, with their brackets, braces and quotes as written.
    EXPECT_EQ (legitimate.items,
               juce::StringArray ("Fixed [issue 12] in {preset} loading", "Nested [[1,2],[3]] tables save",
                                  "Names with ' and \" keep their quotes", "]]]] no longer confuses the reader"));
}

// Every reply below carries a valid newer version, so only the strictness of the reading stands
// between it and updateAvailable.
TEST (UpdateCheckOutcome, AReplyThatIsNotStrictJsonIsUnreadable)
{
    // What a lenient parser would read, and replies cut short.
    const char* const replies[] = {
        R"({'version':'1.2.0'})",
        R"({"version":"1.2.0","x":'plain'})",
        R"({"version":"1.2.0","x":007})",
        R"({"version":"1.2.0","x":-.5})",
        R"({"version":"1.2.0","x":- 5})",
        R"({"version":"1.2.0","x":-'1})",
        R"({"version":"1.2.0"} // comment)",
        R"({"version":"1.2.0", /* comment */ "x":1})",
        R"({"version":"1.2.0","x":[1,],})",
        R"({version:"1.2.0"})",
        R"({"version":"1.2.0","x":NaN})",
        R"({"version":"1.2.0"} {"version":"1.2.1"})",
        R"({"version":"1.2.0","x":"C:\)",
        R"({"version":"1.2.0","x":"\u00"})",
        R"({"version":"1.2.0","x":"\q"})",
        R"({"version":"1.2.0","x":"\ud800"})",
        R"({"version":"1.2.0","x":-)",
        "{\"version\":\"1.2.0\",\"x\":\"tab\tin a string\"}",
    };

    // Each must give unreadableReply with the parse message, not a partial reading.
    for (const auto* reply : replies)
    {
        const auto outcome = decideUpdateCheckOutcome (200, reply, "1.1.6");
        EXPECT_EQ (outcome.kind, Kind::unreadableReply) << reply;
        EXPECT_EQ (outcome.message, juce::String (parseText)) << reply;
    }

    // The text's end is where the reply ends, whatever the buffer holds after it.
    juce::String cut (R"({"version":"1.2.0","x":-)"
                      "5}");
    // Writing into the returned buffer changes this string's text in place.
    auto* text = const_cast<char*> (cut.toRawUTF8()); // this reply's own buffer, shared with no other string
    // Puts a NUL right after the minus sign, so the reply ends on an incomplete number while 5}
    // stays in the buffer; an unreadable result shows nothing past the end was read.
    text[std::strlen (R"({"version":"1.2.0","x":-)")] = 0;
    EXPECT_EQ (decideUpdateCheckOutcome (200, cut, "1.1.6").kind, Kind::unreadableReply);
}

// Numbers are read at any length and precision wherever they appear; only magnitudes beyond a
// double's range make the reply unreadable, and a version must be a string.
TEST (UpdateCheckOutcome, NumbersOfAnyLengthAreReadAndOnlyThosePastADoubleAreUnreadable)
{
    // Covers integers past 32- and 64-bit ranges, 300 digits, 4000 decimals and an exponent that
    // underflows to zero; the last entry is a string, so its exponent is never read as a number.
    const juce::String readable[] = {
        "12345",
        "1.5e3",
        "-7",
        "0.25",
        "2147483648",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "18446744073709551616",
        "99999999999999999999.5",
        "1e-99999999999",
        "1E+308",
        juce::String::repeatedString ("7", 300),
        "0." + juce::String::repeatedString ("9", 4000),
        "-0.0",
        R"("1e99999999999")",
    };
    // Beyond the range of a double.
    const juce::String unreadable[] = {
        juce::String::repeatedString ("7", 400),
        "1e99999999999",
        "-1E+2147483648",
        "1e309",
    };

    // Each place wraps a number into a reply. items is the row count expected when readable: 2 in
    // the changes, a number row showing beside "A fix", and -1 for the version, where no number is
    // accepted.
    const struct
    {
        const char* where;
        std::function<juce::String (const juce::String&)> reply;
        int items;
    } places[] = {
        {"a key of its own", [] (const juce::String& n) { return R"({"version":"1.2.3","x":)" + n + "}"; }, 0},
        {"in the changes",
         [] (const juce::String& n) { return R"({"version":"1.2.3","changes":["A fix",)" + n + "]}"; }, 2},
        {"as the version", [] (const juce::String& n) { return R"({"version":)" + n + "}"; }, -1},
    };

    for (const auto& place : places)
    {
        for (const auto& number : unreadable)
        {
            const auto outcome = decideUpdateCheckOutcome (200, place.reply (number), "1.1.6");
            EXPECT_EQ (outcome.kind, Kind::unreadableReply) << number << " " << place.where;
        }

        // At the version place only the unreadable numbers and the 1.2 check run; the readable
        // loop is skipped.
        if (place.items < 0)
        {
            // A version must be a string of dotted numbers.
            EXPECT_EQ (decideUpdateCheckOutcome (200, place.reply ("1.2"), "1.1.6").kind, Kind::unreadableReply);
            continue;
        }

        for (const auto& number : readable)
        {
            const auto outcome = decideUpdateCheckOutcome (200, place.reply (number), "1.1.6");
            EXPECT_EQ (outcome.kind, Kind::updateAvailable) << number << " " << place.where;
            EXPECT_EQ (outcome.items.size(), place.items) << number << " " << place.where;
        }
    }

    // A change row that is a number or a literal shows as its JSON text; arrays and objects have none to show. Of
    // members that come twice, the last counts.
    const auto rows = decideUpdateCheckOutcome (
        200, R"({"version":"3.0","version":"2.0","changes":[12,-1.50e3,true,null,[1,"a"],{"k":"b"},"c"]})", "1.1.6");
    // Of the two version members the second, 2.0, counts, hence v2.0 rather than v3.0.
    EXPECT_EQ (rows.message, "A new version is available: v2.0\nYou have: v1.1.6");
    // Seven changes give five rows: the array and the object are dropped.
    EXPECT_EQ (rows.items, juce::StringArray ("12", "-1.50e3", "true", "null", "c"));
    for (const auto* reply : {R"({"version":"2.0","version":2})", R"({"changes":["a"],"version":"2.0","changes":"b"})",
                              R"({"version":"2.0","downloadWindows":"https://x.example/a","downloadWindows":1})"})
    {
        const auto outcome = decideUpdateCheckOutcome (200, reply, "1.1.6");
        // Where the last duplicate has the wrong type, either refusing the reply or leaving the
        // field out is accepted.
        EXPECT_TRUE (outcome.kind == Kind::unreadableReply ||
                     (outcome.items.isEmpty() && outcome.downloadUrl.isEmpty()))
            << reply;
    }
}

/** A body of these bytes, made the way the update thread makes one from what it received. */
juce::String bodyOfBytes (const std::string& bytes)
{
    // Uses the byte count rather than a terminator, so the body is built from exactly the bytes
    // given.
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

// Each body holds bytes that are cut short, overlong, an encoded surrogate or not UTF-8 at all,
// and each must be refused with the parse message; the last case also bounds the time taken.
TEST (UpdateCheckOutcome, ABodyThatIsNotUtf8IsUnreadable)
{
    // The parser skips whitespace and matches punctuation by the length a character's first byte announces, but
    // decodes the other characters with only the continuation bytes that follow: 0xc9 announces two bytes and,
    // alone, decodes to a tab; 0xfc announces four and decodes to a form feed.
    const struct
    {
        const char* what;
        std::string body;
    } cases[] = {
        {"a tab cut short that takes the quote after it along, into nesting the count took for a string",
         "{\"version\":\"1.2.0\",\"x\":\xc9\"" + std::string (65000, '[')},
        {"a form feed cut short after a minus sign at the end, taking the text's end along",
         "{\"version\":\"1.2.0\",\"x\":-\xfc"},
        {"the same after a character cut short that decodes to nothing",
         "{\"version\":\"1.2.0\",\"a\":\"\xc0\",\"x\":-\xfc"},
        {"text in another encoding", "{\"version\":\"1.2.0\",\"changes\":[\"Caf\xe9 au lait\"]}"},
        {"a stray continuation byte", "{\"version\":\"1.2.0\",\x89\"changes\":[\"A fix\"]}"},
        {"overlong digits as a number", "{\"version\":\"1.2.0\",\"x\":\xc0\xb9\xc0\xb9}"},
        {"an overlong digit before an exponent", "{\"version\":\"1.2.0\",\"x\":\xc0\xb7\x65\x35}"},
        {"an overlong character in a string", "{\"version\":\"1.2.0\",\"changes\":[\"\xc0\xa7\"]}"},
        {"an overlong quote", "{\"version\":\"1.2.0\",\"changes\":[\"a\xc0\xa2]}"},
        {"an encoded surrogate", "{\"version\":\"1.2.0\",\"changes\":[\"\xed\xa0\x80\"]}"},
        // Overlong zeros, each two bytes, the length of the largest reply: the check used before read their number
        // from its start again at each of them, stalling the message thread for over a second.
        {"a run of overlong zeros before a point", "{\"version\":\"1.2.0\",\"x\":" +
                                                       []
                                                       {
                                                           std::string zeros;
                                                           // Leaves 40 bytes for the JSON around the run, so
                                                           // the whole body stays within 64 KiB.
                                                           while (zeros.size() < 64 * 1024 - 40)
                                                               zeros += "\xc0\xb0";
                                                           return zeros;
                                                       }() +
                                                       ".5}"},
    };

    for (const auto& c : cases)
    {
        const auto outcome = decideUpdateCheckOutcome (200, bodyOfBytes (c.body), "1.1.6");
        EXPECT_EQ (outcome.kind, Kind::unreadableReply) << c.what;
        EXPECT_EQ (outcome.message, juce::String (parseText)) << c.what;
    }

    // UTF-8 of two, three and four bytes is read.
    const std::string text = "Caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\x9b";
    const auto utf8 =
        decideUpdateCheckOutcome (200, bodyOfBytes ("{\"version\":\"1.2.0\",\"changes\":[\"" + text + "\"]}"), "1.1.6");
    // Stops the test if a valid UTF-8 body is refused, before its rows are compared.
    ASSERT_EQ (utf8.kind, Kind::updateAvailable);
    // The row comes back as the same characters, built the same way from its bytes.
    EXPECT_EQ (utf8.items, juce::StringArray (bodyOfBytes (text)));
}
} // namespace
