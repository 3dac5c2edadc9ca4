#include "FifoWatchdog.h"
#include "TempHome.h"

#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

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
} // namespace
