#include "HostileXmlCases.h"
#include "LockHoldingProcess.h"
#include "MessagePump.h"
#include "OtherUser.h"
#include "TempHome.h"

#include "editor/settings/PluginPreferences.h"
#include "platform/SafeXmlReader.h"
#include "platform/SettingsFileLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using Keys = std::vector<std::pair<const char*, const char*>>;

// A preferences file in the framework's XML property format with the given raw key texts.
juce::String propertiesXml (const Keys& keys)
{
    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (const auto& [name, value] : keys)
        xml << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

// The file with more content put just before its closing tag.
juce::String withinRoot (const juce::String& xml, const juce::String& content)
{
    return xml.replace ("</PROPERTIES>", content + "</PROPERTIES>");
}

const char* const widthKey = "Tessaline Zevev.editorWidth";
const char* const heightKey = "Tessaline Zevev.editorHeight";
const char* const gridKey = "Tessaline Zevev.gridStrength";

struct PreferencesCase
{
    const char* name;
    /** Contents of the file before the case runs; none when empty. */
    juce::String fileText;
    /** What the user changes before the reads; nothing when empty. */
    std::function<void()> write;
    bool withoutHome = false;
    int width = 0;
    int height = 0;
    double uiScale = 1.0;
    int gridStrength = 0;
};

class PluginPreferencesTest : public tz_test::TempHomeTest
{
protected:
    juce::File preferencesFile() const { return userMakerFolder().getChildFile ("plugin-preferences.xml"); }

    /** Starts one writer process per role (see PreferencesWriter.cpp), each writing its key the given number of
        times, as the given user when there is one; they all start together. Returns their exit codes, or nothing
        when one could not be started or did not finish. Before they are waited for, whileSaving runs once every
        writer has saved its last write. */
    std::vector<juce::uint32> runWriters (const juce::StringArray& roles, int writes, const juce::String& user = {},
                                          const std::function<void()>& whileSaving = {})
    {
        // Beside HOME, which writers running as another user can reach too.
        const auto start = home.getSiblingFile ("start");
        std::vector<std::unique_ptr<juce::ChildProcess>> writers;
        for (const auto& role : roles)
        {
            juce::StringArray arguments{TZ_PREFERENCES_WRITER, role, juce::String (writes), start.getFullPathName()};
            if (user.isNotEmpty())
                arguments.add (user);
            writers.push_back (std::make_unique<juce::ChildProcess>());
            if (!writers.back()->start (arguments, 0))
                return {};
        }
        if (!start.create().wasOk())
            return {};

        if (whileSaving)
        {
            const auto allSaved = [&]
            {
                return std::all_of (roles.begin(), roles.end(),
                                    [&] (const juce::String& role)
                                    { return juce::File (start.getFullPathName() + "." + role).exists(); });
            };
            if (!tz_test::pumpUntil (allSaved, 60000))
                return {};
            whileSaving();
        }

        std::vector<juce::uint32> exitCodes;
        for (auto& writer : writers)
        {
            if (!writer->waitForProcessToFinish (120000))
                return {};
            exitCodes.push_back (writer->getExitCode());
        }
        return exitCodes;
    }
};

TEST_F (PluginPreferencesTest, ReadsClampsSnapsAndSurvivesDamagedFiles)
{
    const std::vector<PreferencesCase> cases{
        {"no file", {}, {}, false, 0, 0, 1.0, 0},
        {"stored values",
         propertiesXml ({{widthKey, "900"}, {heightKey, "700"}, {"uiScale", "1.75"}, {gridKey, "1"}}),
         {},
         false,
         900,
         700,
         1.75,
         1},
        {"small size kept for the editor to clamp",
         propertiesXml ({{widthKey, "500"}, {heightKey, "300"}}),
         {},
         false,
         500,
         300,
         1.0,
         0},
        {"a zero width drops both", propertiesXml ({{widthKey, "0"}, {heightKey, "900"}}), {}, false, 0, 0, 1.0, 0},
        {"grid above 2 and scale between steps",
         propertiesXml ({{gridKey, "7"}, {"uiScale", "1.6"}}),
         {},
         false,
         0,
         0,
         1.5,
         2},
        {"grid below 0 and scale half-way",
         propertiesXml ({{gridKey, "-1"}, {"uiScale", "1.625"}}),
         {},
         false,
         0,
         0,
         1.5,
         0},
        {"scale below the steps", propertiesXml ({{"uiScale", "0"}}), {}, false, 0, 0, 1.0, 0},
        {"scale above the steps", propertiesXml ({{"uiScale", "3.5"}}), {}, false, 0, 0, 2.0, 0},
        {"not XML", "this is not a preferences file <", {}, false, 0, 0, 1.0, 0},
        {"values that are not numbers",
         propertiesXml ({{widthKey, "wide"}, {heightKey, "700px"}, {"uiScale", "nan"}, {gridKey, "inf"}}),
         {},
         false,
         0,
         0,
         1.0,
         0},
        {"infinite size and scale",
         propertiesXml ({{widthKey, "inf"}, {heightKey, "900"}, {"uiScale", "-inf"}}),
         {},
         false,
         0,
         0,
         1.0,
         0},
        {"negative width saved as 0", {}, [] { saveEditorSize (-5, 480); }, false, 0, 0, 1.0, 0},
        {"saved size, scale and grid",
         {},
         []
         {
             saveEditorSize (800, 600);
             saveUiScale (1.3);
             saveGridStrength (9);
         },
         false,
         800,
         600,
         1.25,
         2},
        {"a change replaces a damaged file", "garbage", [] { saveGridStrength (1); }, false, 0, 0, 1.0, 1},
        {"100,000 nested elements",
         withinRoot (propertiesXml ({{widthKey, "900"}, {heightKey, "700"}}),
                     juce::String::repeatedString ("<a>", 100000)),
         {},
         false,
         0,
         0,
         1.0,
         0},
        // Well-formed, so read, though the parser used before could loop for ever on it.
        {"an instruction followed by text",
         withinRoot (propertiesXml ({{widthKey, "900"}, {heightKey, "700"}}), "<?pi?>text"),
         {},
         false,
         900,
         700,
         1.0,
         0},
        {"more than 1 MiB",
         withinRoot (propertiesXml ({{widthKey, "900"}, {heightKey, "700"}}),
                     "<VALUE name=\"padding\" val=\"" + juce::String::repeatedString ("x", 1100000) + "\"/>"),
         {},
         false,
         0,
         0,
         1.0,
         0},
        {"a change replaces a deep file",
         withinRoot (propertiesXml ({{gridKey, "2"}}), juce::String::repeatedString ("<a>", 100000)),
         [] { saveGridStrength (1); }, false, 0, 0, 1.0, 1},
        {"no HOME",
         {},
         []
         {
             saveEditorSize (800, 600);
             saveUiScale (2.0);
             saveGridStrength (2);
         },
         true,
         0,
         0,
         1.0,
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        userMakerFolder().deleteRecursively();
        if (c.fileText.isNotEmpty())
        {
            ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
            ASSERT_TRUE (preferencesFile().replaceWithText (c.fileText, false, false, nullptr));
        }

        if (c.withoutHome)
            ::unsetenv ("HOME");
        if (c.write)
            c.write();

        const auto size = loadEditorSize();
        EXPECT_EQ (size.width, c.width);
        EXPECT_EQ (size.height, c.height);
        EXPECT_EQ (loadUiScale(), c.uiScale);
        EXPECT_EQ (loadGridStrength(), c.gridStrength);

        if (c.withoutHome)
        {
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            EXPECT_FALSE (userMakerFolder().exists()) << "a save without HOME wrote something";
        }
        else if (!c.write)
        {
            // Reading never rewrites the file, damaged or not.
            if (c.fileText.isEmpty())
                EXPECT_FALSE (preferencesFile().exists());
            else
                EXPECT_EQ (preferencesFile().loadFileAsString(), c.fileText);
        }
    }
}

// A stored number of any length or exponent: a complete finite number, or the key's default. JUCE's reader
// overflowed an int on the exponents (UndefinedBehaviorSanitizer stops there) and read a 1 followed by 1,100 zeros
// as 1e17, which opened the editor at its widest instead of at the default size.
TEST_F (PluginPreferencesTest, NumbersOfAnyLengthReadAsCompleteFiniteNumbersOrTheDefaults)
{
    const auto longOne = "1" + std::string (1100, '0');
    const struct
    {
        std::string width, height, uiScale;
        int expectedWidth, expectedHeight;
        double expectedUiScale;
    } cases[] = {
        {"1e2147483648", "700", "-1e2147483648", 0, 0, 1.0},
        {longOne, "700", longOne, 0, 0, 1.0},
        {"900", "7e2", "1e-2147483649", 900, 700, 1.0},
        {"9e2", " 700 ", "1.5e0", 900, 700, 1.5},
        {"900", "700x", "1.25", 0, 0, 1.25},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width.substr (0, 20) + " " + c.height + " " + c.uiScale.substr (0, 20));
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (preferencesFile().replaceWithText (
            propertiesXml (
                {{widthKey, c.width.c_str()}, {heightKey, c.height.c_str()}, {"uiScale", c.uiScale.c_str()}}),
            false, false, nullptr));

        const auto size = loadEditorSize();
        EXPECT_EQ (size.width, c.expectedWidth);
        EXPECT_EQ (size.height, c.expectedHeight);
        EXPECT_EQ (loadUiScale(), c.expectedUiScale);
    }
}

TEST_F (PluginPreferencesTest, ElementsHiddenBehindACharacterThatDecodesToZeroAreNotRead)
{
    // The overlong bytes C0 80 decode to 0 in the middle of an end tag. What follows, 1,002 elements nested 301
    // deep, went unchecked to the parser used before, far past the limits on elements and nesting.
    const auto stored = propertiesXml ({{widthKey, "900"}, {heightKey, "700"}}).toStdString();
    const auto hidden = "<VALUE name=\"x\" val=\"1\"></VALUE\xc0\x80>" + tz_test::detail::repeated ("<a>", 301) +
                        tz_test::detail::repeated ("<b/>", 700) + tz_test::detail::repeated ("</a>", 301);
    auto bytes = stored;
    bytes.insert (bytes.find ("</PROPERTIES>"), hidden);
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (preferencesFile().replaceWithData (bytes.data(), bytes.size()));

    const auto size = loadEditorSize();
    EXPECT_EQ (size.width, 0);
    EXPECT_EQ (size.height, 0);
}

TEST_F (PluginPreferencesTest, HostileFilesReadAsDefaultsAndWellFormedOnesTheirValues)
{
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<VALUE name=\"uiScale\" val=\"2\"/>"));
    const auto entries = propertiesXml ({{widthKey, "900"}, {heightKey, "700"}, {gridKey, "1"}})
                             .fromFirstOccurrenceOf ("<PROPERTIES>\n", false, false)
                             .upToFirstOccurrenceOf ("</PROPERTIES>", false, false);
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());

    for (const auto& c :
         tz_test::hostileXmlCases ("PROPERTIES", entries.toStdString(), secret.getFullPathName().toStdString()))
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (preferencesFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto size = loadEditorSize();
        EXPECT_EQ (size.width, c.readsEntries ? 900 : 0);
        EXPECT_EQ (size.height, c.readsEntries ? 700 : 0);
        EXPECT_EQ (loadGridStrength(), c.readsEntries ? 1 : 0);
        EXPECT_EQ (loadUiScale(), 1.0);
    }
}

TEST_F (PluginPreferencesTest, WritersStoreTheLimitedValuesUnderTheProductKeys)
{
    saveEditorSize (-5, 480);
    saveUiScale (1.6);
    saveGridStrength (7);

    const auto xml = platform::parseXmlFileSafely (preferencesFile(), platform::maxSettingsFileSize);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    const auto stored = [&xml] (const char* key)
    {
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return juce::String ("<missing>");
    };
    EXPECT_EQ (stored (widthKey), "0");
    EXPECT_EQ (stored (heightKey), "480");
    EXPECT_EQ (stored ("uiScale").getDoubleValue(), 1.5);
    EXPECT_EQ (stored (gridKey), "2");
}
} // namespace

namespace
{
TEST_F (PluginPreferencesTest, TwoProcessesWritingTheirOwnKeysKeepBoth)
{
    // Each writer sets its own key 200 times, starting together; every write must keep the other's last value,
    // which each writer checks before its next write (exit code 1 when it was lost).
    constexpr int writes = 200;
    EXPECT_EQ (runWriters ({"size", "grid"}, writes), (std::vector<juce::uint32>{0, 0}));

    const auto size = loadEditorSize();
    EXPECT_EQ (size.width, 1000 + writes - 1);
    EXPECT_EQ (size.height, 800 + writes - 1);
    EXPECT_EQ (loadGridStrength(), (writes - 1) % 3);
}

TEST_F (PluginPreferencesTest, ChangesSavedWhileAnotherProcessHeldTheLockAreWrittenBeforeTheWritersEnd)
{
    // Another host holds the lock while two writers save on their message threads; their changes wait in their
    // settings writers, and their ends (JUCE's shutdown) wait for the lock to come free and write them.
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    std::optional<tz_test::LockHoldingProcess> other (
        std::in_place, juce::Array<juce::File>{platform::SettingsFileLock::getLockFile (preferencesFile())});
    ASSERT_TRUE (other->isHolding());

    constexpr int writes = 20;
    EXPECT_EQ (runWriters ({"size", "grid"}, writes, {}, [&] { other.reset(); }), (std::vector<juce::uint32>{0, 0}));
    EXPECT_EQ (loadEditorSize().width, 1000 + writes - 1);
    EXPECT_EQ (loadGridStrength(), (writes - 1) % 3);
}

TEST_F (PluginPreferencesTest, AnotherUsersFileInTheSharedTemporaryFoldersDoesNotTurnTheLockOff)
{
    const auto other = tz_test::otherUser();
    if (!other)
        GTEST_SKIP() << "acting as other users needs root";

    // The writers run as a user of their own (no account needs to exist for the id), who cannot open what the other
    // user created first under the names anyone can compute from the preferences path. Their HOME lies in the
    // system's temporary folder, since that user may not be able to enter the folder this test's files are in.
    constexpr uid_t writer = 54321;
    const tz_test::HomeOfUser writersHome (writer, writer);
    if (writersHome.getHome() == juce::File())
        GTEST_SKIP() << writersHome.whyNot();
    useHome (writersHome.getHome());
    const tz_test::OtherUsersFiles planted (*other, tz_test::sharedTempLockFiles (preferencesFile()));
    ASSERT_TRUE (planted.areCreated());

    // Four writers each set a key of their own 300 times; each checks its last value before its next write.
    constexpr int writes = 300;
    const juce::StringArray keys{"writer1", "writer2", "writer3", "writer4"};
    EXPECT_EQ (runWriters (keys, writes, juce::String (writer)), std::vector<juce::uint32> (4, 0));

    const auto file = openPluginPreferencesFile();
    for (const auto& key : keys)
        EXPECT_EQ (file->getIntValue (key, -1), writes - 1) << key;
}
} // namespace
