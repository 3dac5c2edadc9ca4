#include "engine/files/ArtistSettingsStore.h"
#include "platform/SafeXmlReader.h"

#include "ArtistNameCases.h"
#include "HostileXmlCases.h"
#include "TempHome.h"

#include <string>
#include <utility>
#include <vector>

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

    // A read takes no lock, so it leaves nothing at all, not even the lock file or the folder.
    EXPECT_FALSE (userMakerFolder().exists());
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
    } cases[] = {{"1", true},
                 {"2", true},
                 {"-3", true},
                 {"true", false},
                 {"0", false},
                 {"", false},
                 // beyond the int range: JUCE's reader wrapped the first to 0
                 {"4294967296", true},
                 {"-2147483648", true}};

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
    // Line ends that an XML parser would turn into line feeds in text, and white space at the ends of a name that
    // reads as XML.
    names.push_back ("<b>line\r\nbreak\rend\ttab</b>");
    names.push_back (" \r\n<a/>\t");

    for (const auto& name : names)
    {
        setArtistName (name);
        EXPECT_EQ (getArtistName(), name) << name;
    }
}

TEST_F (ArtistSettingsStore, ANameOfTheLongestLengthInAnyCharactersIsStored)
{
    // Characters that the writer takes the most bytes for ("&#1114111;"), as a name and as a name that reads as XML
    // (stored wrapped), saved beside the other key: each reads back exactly (one that was not saved would read as the
    // name before it).
    const auto worst = juce::String::charToString (0x10ffff);
    setDoNotAskAgain();
    for (const auto& name : {juce::String::repeatedString (worst, maxArtistNameLength),
                             "<a>" + juce::String::repeatedString (worst, maxArtistNameLength - 7) + "</a>"})
    {
        setArtistName (name);
        EXPECT_EQ (getArtistName(), name);
        EXPECT_TRUE (getDoNotAskAgain());
    }

    // No character takes more: every character that the name field lets through, in names of the longest length,
    // makes a file that a save writes.
    std::wstring name;
    for (auto c = static_cast<juce::juce_wchar> (0x10ffff); c > 0; --c)
    {
        if (!platform::isXmlCharacter (c))
            continue;
        name += c;
        if (name.size() < static_cast<std::size_t> (maxArtistNameLength) && c != '\t')
            continue;

        juce::StringPairArray values;
        values.set ("artistName", juce::CharPointer_UTF32 (std::exchange (name, {}).c_str()));
        values.set ("doNotAskAgain", "1");
        ASSERT_TRUE (platform::SettingsFile::writeText (values).isNotEmpty()) << "up to U+" << std::hex << static_cast<unsigned> (c);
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

TEST_F (ArtistSettingsStore, ANameEarlierVersionsKeptAsTextReadsTheSameBeforeAndAfterAnotherSave)
{
    // Names that earlier versions' parser refused, so that the file kept them as text unwrapped.
    const auto bom = juce::String::charToString (0xfeff);
    const juce::String names[] = {
        juce::String::fromUTF8 ("<\xe6\x9d\xb1></\xe6\x9d\xb1>"),
        juce::String::fromUTF8 ("<\xc3\xa9></\xc3\xa9>"),
        juce::String::fromUTF8 ("<a \xc3\xa9=\"1\"></a>"),
        bom + "<a></a>",
        bom + "<TEXT val=\"x\"/>",
        bom + "<b>Joe</b>",
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        juce::XmlElement document ("PROPERTIES");
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", "artistName");
        element->setAttribute ("val", name);
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText (document.toString()));

        EXPECT_EQ (getArtistName(), name);
        setDoNotAskAgain();
        EXPECT_TRUE (getDoNotAskAgain());
        EXPECT_EQ (getArtistName(), name);
    }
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

TEST_F (ArtistSettingsStore, ANameWrappedByEarlierVersionsAsTextStillReads)
{
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (
        settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                        "  <VALUE name=\"artistName\"><TEXT>&lt;b&gt;Joe &amp; Co&lt;/b&gt;</TEXT>"
                                        "</VALUE>\n</PROPERTIES>\n"));
    EXPECT_EQ (getArtistName(), "<b>Joe & Co</b>");
}

TEST_F (ArtistSettingsStore, ANameWithACharacterXmlForbidsIsRefusedAndKeepsTheFile)
{
    writeSettings ("1");
    setArtistName ("Before");
    const auto before = settingsFile().loadFileAsString();

    for (const auto& name :
         {"Joe" + juce::String::charToString (1), "<b>" + juce::String::charToString (0x1b) + "</b>"})
    {
        setArtistName (name);
        EXPECT_EQ (getArtistName(), "Before");
        EXPECT_TRUE (getDoNotAskAgain());
        EXPECT_EQ (settingsFile().loadFileAsString(), before);
    }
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

TEST_F (ArtistSettingsStore, FilesThatLedTheParserPastTheEndOfItsTextReadAsDefaultsAndAreReplacedByTheNextSave)
{
    const std::string files[] = {
        // An entity whose name starts with '<' was parsed as elements from a copy that ends at its ';'; the
        // reference inside it has no ';' of its own and ran past that copy.
        "<PROPERTIES>&<a>&#x1;</PROPERTIES>",
        // A reference cut by the end of the text, hidden behind an overlong zero in an end tag.
        "<PROPERTIES><VALUE name=\"artistName\" val=\"Joe\"></VALUE\xc0\x80><VALUE name=\"x\">&#x41",
    };

    for (const auto& bytes : files)
    {
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (getArtistName(), juce::String()) << bytes;
        EXPECT_FALSE (getDoNotAskAgain());

        setArtistName ("After");
        EXPECT_EQ (getArtistName(), "After");
    }
}

TEST_F (ArtistSettingsStore, HostileFilesReadAsDefaultsAndWellFormedOnesTheirValues)
{
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<VALUE name=\"artistName\" val=\"Secret\"/>"));
    const std::string entries = "<VALUE name=\"artistName\" val=\"Tape &amp; Tube\"/>\n"
                                "<VALUE name=\"doNotAskAgain\" val=\"1\"/>\n";
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());

    for (const auto& c : tz_test::hostileXmlCases ("PROPERTIES", entries, secret.getFullPathName().toStdString()))
    {
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (getArtistName(), c.readsEntries ? "Tape & Tube" : "") << c.what;
        EXPECT_EQ (getDoNotAskAgain(), c.readsEntries) << c.what;
    }
}
} // namespace
