#include "MessagePump.h"

#include "platform/SafeUrlOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
TEST (SafeUrlOpener, OnlyPlainHttpsLinksAreSafe)
{
    const std::pair<juce::String, bool> cases[] = {
        {"https://dl.quillmere.example/tz-1.2.0.exe", true},
        {"https://dl.quillmere.example/get?v=1.2&os=win#top", true},
        {"https://dl.quillmere.example/$(id)", true}, // harmless once no shell reads it
        {"http://dl.quillmere.example/tz.exe", false},
        {"HTTPS://dl.quillmere.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"//dl.quillmere.example/", false},
        {"https://", false},
        {"https:///path", false},
        {"", false},
        {"https://x.example/a b", false},
        {"https://x.example/a\tb", false},
        {"https://x.example/a\"b", false},
        {"https://x.example/a'b", false},
        {"https://x.example/a`id`", false},
        {"https://x.example/a\\b", false},
        {"https://x.example/a\nb", false},
        {"https://x.example/a" + juce::String::charToString (0x7f), false},
        {"https://x.example/a" + juce::String::charToString (0x85), false},
        {"https://x.example/a" + juce::String::charToString (0x00a0), false},
        {"https://x.example/a" + juce::String::charToString (0x2028), false},
        {"https://x.example/" + juce::String::charToString (0x00e9), false}, // non-ASCII must come percent-encoded
        {"https://x.example/%C3%A9", true},
    };

    for (const auto& [url, safe] : cases)
        EXPECT_EQ (platform::isSafeWebUrl (url), safe) << url.toStdString();
}

TEST (SafeUrlOpener, TheSeamSeesOnlySafeLinks)
{
    juce::StringArray launched;
    platform::setUrlLauncher (
        [&launched] (const juce::String& url)
        {
            launched.add (url);
            return true;
        });

    EXPECT_TRUE (platform::openUrlInBrowser ("https://dl.quillmere.example/tz.exe"));
    EXPECT_FALSE (platform::openUrlInBrowser ("https://x.example/\"; touch /tmp/owned; \""));
    EXPECT_FALSE (platform::openUrlInBrowser ("http://x.example/"));
    platform::setUrlLauncher ({});

    EXPECT_EQ (launched, juce::StringArray ("https://dl.quillmere.example/tz.exe"));
}

#if JUCE_LINUX
// The system launcher runs "xdg-open" found on PATH; a stand-in records what it receives. A shell would have
// expanded the $(...) and created the marker file.
TEST (SafeUrlOpener, LinuxLauncherPassesTheLinkAsOneArgumentWithoutAShell)
{
    const auto folder = juce::File::createTempFile ("tz-url-opener");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const std::unique_ptr<const juce::File, void (*) (const juce::File*)> removeFolder (
        &folder, [] (const juce::File* f) { f->deleteRecursively(); });

    const auto record = folder.getChildFile ("argv.txt").getFullPathName();
    const auto marker = folder.getChildFile ("marker");
    const auto fake = folder.getChildFile ("xdg-open");
    const auto script = juce::StringArray ("#!/bin/sh", "printf '%s|' \"$#\" \"$@\" > \"" + record + ".tmp\"",
                                           "mv \"" + record + ".tmp\" \"" + record + "\"")
                            .joinIntoString ("\n");
    ASSERT_TRUE (fake.replaceWithText (script + "\n", false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    const juce::String oldPath (std::getenv ("PATH"));
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto url = "https://x.example/$(touch${IFS}" + marker.getFullPathName() + ")?a=1&b=2;c";
    ASSERT_TRUE (platform::isSafeWebUrl (url)) << url;
    const auto started = platform::openUrlInBrowser (url);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (started);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return juce::File (record).existsAsFile(); }, 10000));
    EXPECT_EQ (juce::File (record).loadFileAsString(), "1|" + url + "|");
    EXPECT_FALSE (marker.exists());
}
#endif
} // namespace
