#include "engine/files/ArtistSettingsStore.h"
#include "platform/SettingsFileLock.h"

#include "ArtistNameCases.h"
#include "TempHome.h"

namespace
{
class ArtistSettingsStore : public tz_test::TempHomeTest
{
protected:
    juce::File settingsFile() const { return userMakerFolder().getChildFile ("artist-settings.xml"); }

    void writeSettings (const juce::String& doNotAskAgain)
    {
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                     "  <VALUE name=\"doNotAskAgain\" val=\"" +
                                                     doNotAskAgain + "\"/>\n</PROPERTIES>\n"));
    }
};

TEST_F (ArtistSettingsStore, ReadsDefaultsWithoutCreatingAFile)
{
    EXPECT_EQ (getArtistName(), juce::String());
    EXPECT_FALSE (getDoNotAskAgain());
    EXPECT_FALSE (settingsFile().exists());

    // The only thing a read leaves is the lock file beside the settings file, in the user's folder.
    EXPECT_EQ (userMakerFolder().findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File>{platform::SettingsFileLock::getLockFile (settingsFile())});
}

TEST_F (ArtistSettingsStore, KeepsANameOutsideAsciiAndTheOtherKeys)
{
    writeSettings ("0");
    const auto name = juce::String::fromUTF8 ("Bj\xc3\xb6rk \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac \"<&>\"");
    setArtistName (name);
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (getArtistName(), name);
    EXPECT_EQ (openArtistSettings()->getValue ("doNotAskAgain"), "0");

    setArtistName ({});
    EXPECT_EQ (getArtistName(), juce::String());
    EXPECT_TRUE (openArtistSettings()->containsKey ("artistName"));
}

TEST_F (ArtistSettingsStore, DoNotAskAgainIsReadAsANonZeroInteger)
{
    const struct
    {
        const char* stored;
        bool expected;
    } cases[] = {{"1", true}, {"2", true}, {"-3", true}, {"true", false}, {"0", false}, {"", false}};

    for (const auto& c : cases)
    {
        writeSettings (c.stored);
        EXPECT_EQ (getDoNotAskAgain(), c.expected) << c.stored;
    }

    writeSettings ("0");
    setDoNotAskAgain();
    EXPECT_TRUE (getDoNotAskAgain());
    EXPECT_EQ (openArtistSettings()->getValue ("doNotAskAgain"), "1");
}

TEST_F (ArtistSettingsStore, WithoutAUserFolderReadsDefaultsAndWritesNothing)
{
    ::unsetenv ("HOME");
    setArtistName ("Nobody");
    setDoNotAskAgain();
    EXPECT_EQ (getArtistName(), juce::String());
    EXPECT_FALSE (getDoNotAskAgain());
    EXPECT_FALSE (juce::File ("/Quillmere").exists());
}

TEST_F (ArtistSettingsStore, EveryNameReadsBackExactlyAsWritten)
{
    // The shared table, and names whose nesting is too deep to check or that the XML parser cannot read back.
    auto names = tz_test::artistNameCases();
    names.push_back (juce::String::repeatedString ("<a>", 100000));
    names.push_back ("<a><?pi?>text</a>");

    for (const auto& name : names)
    {
        setArtistName (name);
        EXPECT_EQ (getArtistName(), name) << name;
    }
}

TEST_F (ArtistSettingsStore, ANameWrittenByEarlierVersionsStillReads)
{
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                 "  <VALUE name=\"artistName\" val=\"Tape &amp; Tube\"/>\n"
                                                 "</PROPERTIES>\n"));
    EXPECT_EQ (getArtistName(), "Tape & Tube");
    EXPECT_EQ (openArtistSettings()->getValue ("artistName"), "Tape & Tube");
}

TEST_F (ArtistSettingsStore, AStoredNameThatDecodesToDeeplyNestedXmlReadsAndSurvivesASave)
{
    // The file itself is shallow: the nesting only appears once the attribute's text is decoded. 50,000 levels are
    // twice what runs the XML parser's recursion out of an 8 MB stack; the parser reads each entity of the attribute
    // by growing a string, so more levels only make the test slower.
    constexpr int levels = 50000;
    const auto deep = juce::String::repeatedString ("<a>", levels);
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                 "  <VALUE name=\"artistName\" val=\"" +
                                                 juce::String::repeatedString ("&lt;a&gt;", levels) +
                                                 "\"/>\n</PROPERTIES>\n"));
    EXPECT_EQ (getArtistName(), deep);

    setDoNotAskAgain();
    EXPECT_TRUE (getDoNotAskAgain());
    EXPECT_EQ (getArtistName(), deep);
}
} // namespace
