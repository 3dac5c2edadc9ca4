#include "editor/update/UpdateCheckOutcome.h"

#include <gtest/gtest.h>

namespace
{
using Kind = UpdateCheckOutcome::Kind;

const char* const connectionText = "Unable to check for updates.\nPlease check your internet connection.";
const char* const parseText = "Unable to parse update information from server.";

struct DecisionCase
{
    const char* what;
    int status;
    juce::String body;
    const char* current;
    Kind kind;
    const char* title;
    juce::String message;
    int items;
    const char* downloadUrl;
};

TEST (UpdateCheckOutcome, DecisionTable)
{
    const juce::String newer = R"({"version":"1.2.0","downloadWindows":"https://dl.quillmere.example/tz.exe",)"
                               R"("changes":["One","Two","Three"]})";
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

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
    };

    for (const auto& c : cases)
    {
        const auto outcome = decideUpdateCheckOutcome (c.status, c.body, c.current);
        EXPECT_EQ (outcome.kind, c.kind) << c.what;
        EXPECT_EQ (outcome.title, juce::String (c.title)) << c.what;
        EXPECT_EQ (outcome.message, c.message) << c.what;
        EXPECT_EQ (outcome.items.size(), c.items) << c.what;
        EXPECT_EQ (outcome.downloadUrl, juce::String (c.downloadUrl)) << c.what;
        const auto isError = c.kind == Kind::noConnection || c.kind == Kind::unreadableReply;
        EXPECT_EQ (outcome.recentre, !isError) << c.what;
    }
}

TEST (UpdateCheckOutcome, ChangesAreCapped)
{
    juce::StringArray changes;
    for (int i = 0; i < 3 * maxChangeItems; ++i)
        changes.add ("\"" + juce::String (i) + juce::String::repeatedString ("x", 3 * maxChangeLength) + "\"");

    const auto body = R"({"version":"9.0","changes":[)" + changes.joinIntoString (",") + "]}";
    const auto outcome = decideUpdateCheckOutcome (200, body, "1.1.6");

    ASSERT_EQ (outcome.items.size(), maxChangeItems);
    EXPECT_TRUE (outcome.items[0].startsWith ("0x"));
    EXPECT_TRUE (outcome.items[maxChangeItems - 1].startsWith (juce::String (maxChangeItems - 1)));
    for (const auto& item : outcome.items)
        EXPECT_EQ (item.length(), maxChangeLength);
}
} // namespace
