#include "FifoWatchdog.h"
#include "OtherUser.h"
#include "TempHome.h"

#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"
#include "platform/SettingsFileLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const settingsNames[] = {"plugin-preferences", "theme-settings", "artist-settings"};

juce::String propertiesXml (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// What reading must leave untouched: the bytes of a regular file, the kind of anything else.
juce::String fingerprint (const juce::File& file)
{
    struct stat info = {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";
    if (!S_ISREG (info.st_mode))
        return "mode " + juce::String (static_cast<int> (info.st_mode & S_IFMT));
    return file.loadFileAsString();
}

// Paths in the system's shared temporary folders whose names hold the text.
juce::StringArray sharedTempEntriesNamed (const juce::String& text)
{
    juce::StringArray found;
    for (const auto* folder : {"/tmp", "/var/tmp"})
        for (const auto& entry : juce::File (folder).findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (entry.getFileName().contains (text))
                found.add (entry.getFullPathName());
    return found;
}

class SettingsFileTest : public tz_test::TempHomeTest
{
protected:
    juce::File settingsPath (const char* name) const
    {
        return userMakerFolder().getChildFile (juce::String (name) + ".xml");
    }
};

TEST_F (SettingsFileTest, DeepOversizedOrNonRegularFilesReadEmptyAndStayUntilAValueChanges)
{
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
    } damages[] = {
        {"100,000 nested elements",
         [] (const juce::File& f)
         {
             return f.replaceWithText (propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n<VALUE name=\"deep\">" +
                                                      juce::String::repeatedString ("<a>", 100000)));
         }},
        {"larger than the cap",
         [] (const juce::File& f)
         {
             return f.replaceWithText (propertiesXml (
                 "<VALUE name=\"kept\" val=\"1\"/>\n<VALUE name=\"big\" val=\"" +
                 juce::String::repeatedString ("x", static_cast<int> (platform::maxSettingsFileSize)) + "\"/>\n"));
         }},
        // Shapes within the cap on which the parser or the reader would work with the square of the size.
        {"bare ampersands",
         [] (const juce::File& f)
         {
             return f.replaceWithText (
                 propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n" + juce::String::repeatedString ("&", 60000)));
         }},
        // The parser skips the character after a cut reference, here the end of the text, and reads on past it.
        {"a character reference cut by the end", [] (const juce::File& f)
         { return f.replaceWithText ("<PROPERTIES><VALUE name=\"kept\" val=\"1\"/>&#x41", false, false, nullptr); }},
        {"a value dense with entities",
         [] (const juce::File& f)
         {
             return f.replaceWithText (propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n<VALUE name=\"v\" val=\"" +
                                                      juce::String::repeatedString ("&amp;", 12000) + "\"/>\n"));
         }},
        {"keys sharing a long prefix",
         [] (const juce::File& f)
         {
             const auto prefix = juce::String::repeatedString ("k", 200);
             juce::String values ("<VALUE name=\"kept\" val=\"1\"/>\n");
             for (int i = 0; i < 100; ++i)
                 values << "<VALUE name=\"" << prefix << i << "\" val=\"1\"/>\n";
             return f.replaceWithText (propertiesXml (values));
         }},
        {"hundreds of keys",
         [] (const juce::File& f)
         {
             juce::String values;
             for (int i = 0; i < 300; ++i)
                 values << "<VALUE name=\"key" << i << "\" val=\"1\"/>\n";
             return f.replaceWithText (propertiesXml (values));
         }},
        {"a FIFO", [] (const juce::File& f) { return tz_test::makeFifo (f); }},
        {"a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }},
    };

    for (const auto* name : settingsNames)
    {
        for (const auto& damage : damages)
        {
            SCOPED_TRACE (juce::String (name) + ": " + damage.what);
            userMakerFolder().deleteRecursively();
            ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
            const auto path = settingsPath (name);
            ASSERT_TRUE (damage.make (path));
            const auto before = fingerprint (path);

            const auto finished = tz_test::finishesWithoutBlockingOn (
                path,
                [&]
                {
                    EXPECT_EQ (platform::openSettingsFile (name)->getAllProperties().size(), 0);
                    EXPECT_EQ (fingerprint (path), before) << "reading rewrote the file";

                    if (!path.isDirectory())
                    {
                        auto file = platform::openSettingsFile (name);
                        file->setValue ("changed", 1);
                        EXPECT_TRUE (file->saveIfNeeded());
                    }
                });
            EXPECT_TRUE (finished) << "a read blocked";

            if (!path.isDirectory())
            {
                EXPECT_TRUE (path.existsAsFile());
                const auto reread = platform::openSettingsFile (name);
                EXPECT_EQ (reread->getAllProperties().size(), 1);
                EXPECT_EQ (reread->getValue ("changed"), "1");
            }
        }
    }
}

TEST_F (SettingsFileTest, ReadsAndWritesWhatJucesPropertiesFileDoesAndFollowsSymlinks)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    const juce::StringPairArray values = [&]
    {
        juce::StringPairArray v;
        v.set ("plain", "Tape & Tube \"quoted\" 'single' <tag>");
        v.set ("number", "0.716");
        v.set ("markup", "<b x=\"1\">bold</b>");
        v.set ("wrapped", "<TEXT>&lt;b&gt;Joe&lt;/b&gt;</TEXT>");
        v.set ("unicode", juce::String::fromUTF8 ("Bj\xc3\xb6rk \xe6\x9d\xb1\xe4\xba\xac"));
        v.set ("Tessaline Zevev.editorWidth", "900");
        return v;
    }();

    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    const auto reference = root.getChildFile ("reference.xml");
    {
        juce::PropertiesFile juceFile (reference, options);
        for (const auto& key : values.getAllKeys())
            juceFile.setValue (key, values[key]);
        ASSERT_TRUE (juceFile.save());
    }

    for (const auto* name : settingsNames)
    {
        SCOPED_TRACE (name);
        const auto path = settingsPath (name);
        {
            auto ours = platform::openSettingsFile (name);
            for (const auto& key : values.getAllKeys())
                ours->setValue (key, values[key]);
            ASSERT_TRUE (ours->saveIfNeeded());
        }
        EXPECT_EQ (path.loadFileAsString(), reference.loadFileAsString());

        // A dotfile manager's link to a regular file elsewhere is followed.
        ASSERT_TRUE (path.deleteFile());
        ASSERT_TRUE (reference.createSymbolicLink (path, true));
        juce::PropertiesFile juceRead (reference, options);
        EXPECT_EQ (platform::openSettingsFile (name)->getAllProperties(), juceRead.getAllProperties());
    }
}

TEST_F (SettingsFileTest, LeavesNothingInTheSharedTemporaryFolders)
{
    // TMPDIR leads to a folder of this test's own, which must stay empty too.
    const auto privateTemp = root.getChildFile ("tmp");
    ASSERT_TRUE (privateTemp.createDirectory().wasOk());
    const std::string previousTemp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {}).toStdString();
    ::setenv ("TMPDIR", privateTemp.getFullPathName().toRawUTF8(), 1);

    // A file name of its own, so that what other processes leave in the shared folders meanwhile is not taken for
    // this file's.
    const auto ownName = "own-settings-" + juce::String (::getpid());
    const auto path = userMakerFolder().getChildFile (ownName + ".xml");
    {
        platform::SettingsFile file (path);
        file.setValue ("key", 1);
        EXPECT_TRUE (file.saveIfNeeded());
    }
    EXPECT_EQ (platform::SettingsFile (path).getValue ("key"), "1");

    const auto left = sharedTempEntriesNamed (ownName);
    const auto leftInTemp = privateTemp.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    for (const auto& entry : left)
        juce::File (entry).deleteRecursively();
    if (previousTemp.empty())
        ::unsetenv ("TMPDIR");
    else
        ::setenv ("TMPDIR", previousTemp.c_str(), 1);

    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
    EXPECT_EQ (leftInTemp, 0);
}

TEST_F (SettingsFileTest, OpenersThatMakeTheFoldersAtOnceAllTakeTheLockAndKeepTheirKeys)
{
    // Hosts that open the plug-in for the first time together all make the settings folders; one that finds a
    // folder made by another between looking and making it must still take the lock and save. Threads stand in for
    // the processes (a flock keeps out another descriptor of the same process too), and each round starts with
    // none of the folders there.
    constexpr int rounds = 20;
    constexpr int openers = 8;
    for (int round = 0; round < rounds; ++round)
    {
        const auto path = root.getChildFile ("round-" + juce::String (round))
                              .getChildFile (".config")
                              .getChildFile ("Quillmere")
                              .getChildFile ("plugin-preferences.xml");
        std::atomic<int> waiting{openers};
        std::atomic<int> unlocked{0};
        std::atomic<int> unsaved{0};
        std::vector<std::thread> threads;
        for (int opener = 0; opener < openers; ++opener)
            threads.emplace_back (
                [&, opener]
                {
                    --waiting;
                    while (waiting.load() > 0)
                        std::this_thread::yield();

                    platform::SettingsFile file (path);
                    if (!file.isLocked())
                        ++unlocked;
                    file.setValue ("opener" + juce::String (opener), opener);
                    if (!file.saveIfNeeded())
                        ++unsaved;
                });
        for (auto& thread : threads)
            thread.join();

        SCOPED_TRACE ("round " + std::to_string (round));
        EXPECT_EQ (unlocked.load(), 0);
        EXPECT_EQ (unsaved.load(), 0);
        const platform::SettingsFile reread (path);
        for (int opener = 0; opener < openers; ++opener)
            EXPECT_EQ (reread.getValue ("opener" + juce::String (opener)), juce::String (opener)) << opener;
        if (HasFailure())
            break;
    }
}

TEST_F (SettingsFileTest, AnotherUsersLockInTheSharedTemporaryFoldersDoesNotStallTheLock)
{
    const auto user = tz_test::otherUser();
    if (!user)
        GTEST_SKIP() << "acting as another user needs root";

    // The other user holds every lock it can on the names anyone can compute from the settings path; the file's
    // own lock is still taken at once (a lock that waited out its time limit would not be held).
    const auto path = settingsPath ("plugin-preferences");
    const tz_test::OtherUsersLockHolder holder (*user, tz_test::sharedTempLockFiles (path));
    ASSERT_TRUE (holder.isHolding());

    platform::SettingsFile file (path);
    EXPECT_TRUE (file.isLocked());
    file.setValue ("key", 1);
    EXPECT_TRUE (file.saveIfNeeded());
}

TEST_F (SettingsFileTest, ALockFileThatCannotBeTakenIsNotHeldAndTheFileStillReadsAndSaves)
{
    const auto user = tz_test::otherUser();
    const auto elsewhere = root.getChildFile ("elsewhere.lock");
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        bool needsOtherUser = false;
    } locks[] = {
        {"a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }},
        {"a FIFO", [] (const juce::File& f) { return tz_test::makeFifo (f); }},
        {"a link to a file elsewhere",
         [&] (const juce::File& f) { return elsewhere.create().wasOk() && elsewhere.createSymbolicLink (f, true); }},
        {"another user's file", [&] (const juce::File& f) { return tz_test::createAsOtherUser (*user, f); }, true},
    };

    for (const auto& lock : locks)
    {
        if (lock.needsOtherUser && !user)
            continue;

        SCOPED_TRACE (lock.what);
        userMakerFolder().deleteRecursively();
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        const auto path = settingsPath ("plugin-preferences");
        ASSERT_TRUE (path.replaceWithText (propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n")));
        const auto lockFile = platform::SettingsFileLock::getLockFile (path);
        ASSERT_TRUE (lock.make (lockFile));

        const auto finished = tz_test::finishesWithoutBlockingOn (lockFile,
                                                                  [&]
                                                                  {
                                                                      platform::SettingsFile file (path);
                                                                      EXPECT_FALSE (file.isLocked());
                                                                      EXPECT_EQ (file.getValue ("kept"), "1");
                                                                      file.setValue ("changed", 1);
                                                                      EXPECT_TRUE (file.saveIfNeeded());
                                                                  });
        EXPECT_TRUE (finished) << "taking the lock blocked";

        const platform::SettingsFile reread (path);
        EXPECT_EQ (reread.getValue ("kept"), "1");
        EXPECT_EQ (reread.getValue ("changed"), "1");
    }
}
} // namespace
