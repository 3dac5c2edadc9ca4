#include "engine/files/ArtistSettingsStore.h"
#include "platform/SafeXmlReader.h"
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
    names.push_back (juce::String::repeatedString ("<a>", 1000));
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
    // The file itself is shallow: the nesting only appears once the attribute's text is decoded, far deeper than
    // the parser is let go, with as many entities as a value may hold.
    constexpr int levels = 400;
    static_assert (levels > platform::maxXmlNestingDepth);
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

TEST_F (ArtistSettingsStore, ANameTooCostlyToParseOrTooLargeToReadBackIsRefusedAndKeepsTheFile)
{
    writeSettings ("1");
    setArtistName ("Before");
    const auto before = settingsFile().loadFileAsString();

    const juce::String names[] = {
        // Every '&' of an entity without a ';' sends the XML parser through the rest of the text once more.
        "<a>" + juce::String::repeatedString ("&", 500000) + "</a>",
        // A file this large would read as empty, losing the other keys.
        juce::String::repeatedString ("x", static_cast<int> (platform::maxSettingsFileSize) + 1),
    };

    for (const auto& name : names)
    {
        setArtistName (name);
        EXPECT_EQ (getArtistName(), "Before") << name.substring (0, 20);
        EXPECT_TRUE (getDoNotAskAgain());
        EXPECT_EQ (settingsFile().loadFileAsString(), before);
    }
}
} // namespace
