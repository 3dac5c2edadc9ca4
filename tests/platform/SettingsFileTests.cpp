/*
 * Tests `SettingsFile`, reached through `openSettingsFile` by name or built on a path, on both the
 * reading and the saving side. Each test shapes or damages a file under `userMakerFolder()` in the
 * fixture's temporary home. It then reads the values, saves a change with `saveIfNeeded` or
 * `save`, and checks the bytes, mode, sibling files and lock left on disk. `describe`,
 * `fingerprint` and `sharedTempEntriesNamed` turn file state into text that can be compared. Tests
 * that involve another lock holder call `SettingsWriter::flush` before reading, so that a write
 * still waiting for the lock has reached the file.
 */
#include "FifoWatchdog.h"
#include "FileSizeLimit.h"
#include "HostileXmlCases.h"
#include "LockHoldingProcess.h"
#include "OtherUser.h"
#include "TempHome.h"

#include "platform/AppDataFolders.h"
#include "platform/AtomicFileWriter.h"
#include "platform/SafeXmlReader.h"
#include "platform/SettingsFileLock.h"
#include "platform/SettingsWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test runs once for each of these names; `settingsPath` maps a name to "<name>.xml" in the
// maker folder.
const char* const settingsNames[] = {"plugin-preferences", "theme-settings", "artist-settings"};

juce::String propertiesXml (const juce::String& values)
{
    // Adds the header line and `PROPERTIES` root in the layout JUCE's `PropertiesFile` writes.
    // Callers end each `VALUE` entry with a newline to match it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// Values as one line, in the order of their keys, for comparisons that show what differs.
std::string describe (const juce::StringPairArray& values)
{
    std::map<juce::String, juce::String> sorted;
    for (int i = 0; i < values.size(); ++i)
        sorted[values.getAllKeys()[i]] = values.getAllValues()[i];
    std::string text;
    for (const auto& [key, value] : sorted)
        text += (key + "=" + value + "; ").toStdString();
    return text;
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
    // The name becomes "<name>.xml" inside `userMakerFolder()`, the folder that `openSettingsFile`
    // reads for the same name.
    juce::File settingsPath (const char* name) const
    {
        return userMakerFolder().getChildFile (juce::String (name) + ".xml");
    }
};

TEST_F (SettingsFileTest, DeepOversizedOrNonRegularFilesReadEmptyAndStayUntilAValueChanges)
{
    // Each row makes one damaged form at the settings path and returns whether that worked. All
    // rows except the FIFO and the folder also write a "kept" entry, which must not be read back.
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
    } damages[] = {
        {"100,000 nested elements",
         [] (const juce::File& f)
         {
             // The 100,000 `<a>` elements are never closed, so the file is not well-formed and
             // also nests far past the reader's depth cap.
             return f.replaceWithText (propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n<VALUE name=\"deep\">" +
                                                      juce::String::repeatedString ("<a>", 100000)));
         }},
        {"larger than the cap",
         [] (const juce::File& f)
         {
             // The value alone is `maxSettingsFileSize` characters, so the whole file is larger
             // than the cap.
             return f.replaceWithText (propertiesXml (
                 "<VALUE name=\"kept\" val=\"1\"/>\n<VALUE name=\"big\" val=\"" +
                 juce::String::repeatedString ("x", static_cast<int> (platform::maxSettingsFileSize)) + "\"/>\n"));
         }},
        // Shapes within the cap on which the parser or the reader would work with the square of the size.
        {"bare ampersands",
         [] (const juce::File& f)
         {
             // Each bare `&` starts a reference that never ends, so the document is not
             // well-formed, with 60,000 such places to deal with.
             return f.replaceWithText (
                 propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>\n" + juce::String::repeatedString ("&", 60000)));
         }},
        // The parser skips the character after a cut reference, here the end of the text, and reads on past it.
        {"a character reference cut by the end", [] (const juce::File& f)
         { return f.replaceWithText ("<PROPERTIES><VALUE name=\"kept\" val=\"1\"/>&#x41", false, false, nullptr); }},
        {"keys sharing a long prefix",
         [] (const juce::File& f)
         {
             // Each of the 100 names repeats the same 200-character prefix before its index, as in
             // "kkk…k0" and "kkk…k99".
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
            // Rebuilding the folder each round leaves the damaged entry as the only thing at the
            // path.
            userMakerFolder().deleteRecursively();
            ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
            const auto path = settingsPath (name);
            ASSERT_TRUE (damage.make (path));
            const auto before = fingerprint (path);

            // The watchdog is given the path itself, so a read that opened a FIFO there and waited
            // for a writer shows as a failure.
            const auto finished = tz_test::finishesWithoutBlockingOn (
                path,
                [&]
                {
                    // Reading must give no values and must leave the entry as it was, so the file
                    // is rewritten only when a value changes.
                    EXPECT_EQ (platform::openSettingsFile (name)->getAllProperties().size(), 0);
                    EXPECT_EQ (fingerprint (path), before) << "reading rewrote the file";

                    // A folder at the path cannot be replaced by a save, so the change-and-save
                    // step is tried only for the other forms.
                    if (!path.isDirectory())
                    {
                        auto file = platform::openSettingsFile (name);
                        file->setValue ("changed", 1);
                        EXPECT_TRUE (file->saveIfNeeded());
                    }
                });
            EXPECT_TRUE (finished) << "a read blocked";

            // After the save the path holds a regular file with only "changed". Nothing from the
            // damaged file, not even "kept", is carried over.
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

TEST_F (SettingsFileTest, HostileFilesReadAsEmptyAndWellFormedOnesTheirValuesWithoutAnythingFromElsewhere)
{
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<VALUE name=\"secret\" val=\"from another file\"/>"));
    const std::string entries = "<VALUE name=\"kept\" val=\"1\"/>\n";

    for (const auto* name : settingsNames)
    {
        // `hostileXmlCases` builds each document around the kept entry and the secret file's path.
        // `readsEntries` says whether that entry must read back.
        for (const auto& c : tz_test::hostileXmlCases ("PROPERTIES", entries, secret.getFullPathName().toStdString()))
        {
            SCOPED_TRACE (juce::String (name) + ": " + c.what);
            // The folder is not cleared between cases, because each case replaces the file's whole
            // contents.
            ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
            const auto path = settingsPath (name);
            ASSERT_TRUE (path.replaceWithData (c.bytes.data(), c.bytes.size()));

            const auto file = platform::openSettingsFile (name);
            const auto& values = file->getAllProperties();
            EXPECT_EQ (values.size(), c.readsEntries ? 1 : 0);
            EXPECT_EQ (file->getValue ("kept"), c.readsEntries ? "1" : "");
            // No value may hold text taken from the secret file, and no "secret" key may appear,
            // so nothing outside the file is ever pulled in.
            for (const auto& value : values.getAllValues())
                EXPECT_FALSE (value.contains ("another file")) << value;
            EXPECT_FALSE (file->containsKey ("secret"));
        }
    }
}

TEST_F (SettingsFileTest, AFileInUtf16ReadsAsTheSameDocumentInUtf8AndOtherEncodingsAsUtf8)
{
    // expat lets U+00BA stand in a name of a document in UTF-16 or Latin-1, but not of one in UTF-8, the encoding
    // the file is written in. Read natively, such a file kept a value that read back otherwise once saved.
    const auto utf16 = [] (const juce::String& text)
    {
        // The bytes FF FE mark little-endian UTF-16, and `writeShort` writes each character in
        // that order. The documents here hold no character beyond U+FFFF.
        juce::MemoryOutputStream out;
        out.writeByte (static_cast<char> (0xff));
        out.writeByte (static_cast<char> (0xfe));
        for (auto p = text.getCharPointer(); !p.isEmpty();)
            out.writeShort (static_cast<short> (p.getAndAdvance()));
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };
    const auto document = juce::String::fromUTF8 (
        "<PROPERTIES><VALUE name=\"k\" val=\"1\"/><VALUE name=\"odd\"><r\xc2\xba/></VALUE></PROPERTIES>");
    // Putting "x" in place of the unusual name character leaves only ASCII names, so this document
    // is valid XML in any encoding.
    const auto plain = document.replace (juce::String::fromUTF8 ("\xc2\xba"), "x");
    const auto latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

    const struct
    {
        const char* what;
        std::string bytes;
        int values;
    } files[] = {
        {"UTF-8", document.toStdString(), 0},
        {"UTF-16 after its byte-order mark", utf16 (document), 0},
        {"UTF-16 of names XML allows", utf16 (plain), 2},
        {"UTF-16 of names XML allows without its byte-order mark", utf16 (plain).substr (2), 0},
        {"UTF-16 with an unpaired surrogate",
         [&]
         {
             // The little-endian '@' (40 00) becomes 00 D8, which is the high surrogate U+D800
             // with no low surrogate after it.
             auto bytes = utf16 (plain.replace ("val=\"1\"", "val=\"@\""));
             const auto at = bytes.find (std::string ("@\0", 2));
             bytes.replace (at, 2, std::string ("\0\xd8", 2));
             return bytes;
         }(),
         0},
        {"Latin-1 outside ASCII", latin1 + std::string ("<PROPERTIES><VALUE name=\"k\" val=\"caf\xe9\"/></PROPERTIES>"),
         0},
        {"Latin-1 within ASCII", latin1 + plain.toStdString(), 2},
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what);
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (settingsPath ("plugin-preferences").replaceWithData (f.bytes.data(), f.bytes.size()));
        EXPECT_EQ (platform::openSettingsFile ("plugin-preferences")->getAllProperties().size(), f.values);
    }
}

TEST_F (SettingsFileTest, EveryKindOfValueTheProgramWritesReadsBackTheSame)
{
    // The values cover what the program stores: a double and a very small number as `juce::var`
    // formats them, the lowest 32-bit integer, markup-like and entity-like text, CR, LF and tab,
    // non-ASCII text, a key with markup characters, and an empty value.
    const juce::StringPairArray values = []
    {
        juce::StringPairArray v;
        v.set ("double", juce::var (0.1 + 0.2).toString());
        v.set ("small", juce::var (-1.0e-300).toString());
        v.set ("integer", "-2147483648");
        v.set ("bool", "1");
        v.set ("colour", "80ff4020");
        v.set ("entities", "Tape & Tube <tag> \"quoted\" 'single' &amp; ]]> --");
        v.set ("white space", "  line one\r\nline two\ttab\rend  ");
        v.set ("outside ASCII", juce::String::fromUTF8 ("Bj\xc3\xb6rk \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8e\xb8"));
        v.set ("XML text", "<b x=\"1\">bold &amp; <i>more</i></b>");
        v.set ("text that only looks like XML", "<a><b></a>");
        v.set (juce::String::fromUTF8 ("key \xc3\xa9 & <\""), "any");
        v.set ("empty", "");
        return v;
    }();

    for (const auto* name : settingsNames)
    {
        SCOPED_TRACE (name);
        {
            auto file = platform::openSettingsFile (name);
            for (const auto& key : values.getAllKeys())
                file->setValue (key, values[key]);
            ASSERT_TRUE (file->saveIfNeeded());
        }
        EXPECT_EQ (platform::openSettingsFile (name)->getAllProperties(), values);
    }
}

TEST_F (SettingsFileTest, AValueWhoseElementReadsBackOtherwiseIsKeptAsTextAndReadsTheSameAfterEverySave)
{
    const auto bom = juce::String::charToString (0xfeff);
    const juce::String values[] = {
        // Well-formed XML that an element would give back in another form.
        "<a></a>",
        "<a x='1'>text</a>",
        " <b>Joe</b>",
        "<a><!-- note --></a>",
        "<?xml version=\"1.0\"?><a/>",
        "<b>line\r\nbreak</b>",
        // The parser skips a leading byte-order mark.
        bom + "<a></a>",
        bom + "<TEXT val=\"x\"/>",
        bom + "<b>Joe</b>",
        bom + "<a/>",
        // Names outside ASCII, which earlier versions' parser refused and so kept as text.
        juce::String::fromUTF8 ("<\xe6\x9d\xb1></\xe6\x9d\xb1>"),
        juce::String::fromUTF8 ("<\xc3\xa9></\xc3\xa9>"),
        juce::String::fromUTF8 ("<a \xc3\xa9=\"1\"></a>"),
    };

    for (const auto* name : settingsNames)
    {
        for (const auto& value : values)
        {
            SCOPED_TRACE (juce::String (name) + ": " + value.toStdString());
            // Starting each value with no folder means the first open creates the file afresh.
            userMakerFolder().deleteRecursively();
            const auto path = settingsPath (name);

            // Set by the program.
            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("value", value);
                ASSERT_TRUE (file->saveIfNeeded());
            }
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("value"), value);

            // Stored as text by an earlier version, read before and after a save that changes another key.
            juce::XmlElement document ("PROPERTIES");
            auto* element = document.createNewChildElement ("VALUE");
            element->setAttribute ("name", "value");
            element->setAttribute ("val", value);
            // `toString` adds the XML header, so this file has the same layout a whole document
            // written by JUCE would have.
            ASSERT_TRUE (path.replaceWithText (document.toString()));
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("value"), value);
            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("other", 1);
                ASSERT_TRUE (file->saveIfNeeded());
            }
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("value"), value);
        }
    }
}

TEST_F (SettingsFileTest, AValueWithAnElementAfterTextReadsAsOneLineAndBackTheSame)
{
    // JUCE's one-line writer puts such an element on lines of their own, with no line end to write: it passes a null
    // string on, which crashed every read of the file.
    const auto longAttributes = " one=\"" + juce::String::repeatedString ("1", 40) + "\" two=\"" +
                                juce::String::repeatedString ("2", 40) + "\"";
    const juce::String values[] = {
        "<r>x<a><b/></a></r>",
        "<r>x<a" + longAttributes + "/>y</r>",
        "<r>x<a>y<b><c/></b></a></r>",
    };

    for (const auto* name : settingsNames)
    {
        for (const auto& value : values)
        {
            SCOPED_TRACE (juce::String (name) + ": " + value.toStdString());
            ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
            const auto path = settingsPath (name);
            // The value is stored as element content inside `VALUE`, not as a `val` attribute.
            ASSERT_TRUE (path.replaceWithText (propertiesXml ("<VALUE name=\"value\">" + value + "</VALUE>\n")));
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("value"), value);
            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("other", 1);
                ASSERT_TRUE (file->saveIfNeeded());
            }
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("value"), value);
        }
    }
}

TEST_F (SettingsFileTest, AValueWithACharacterXmlForbidsIsRefusedAndTheFileKept)
{
    // Each value holds one character XML never allows: U+0001, U+001B, U+000C inside element text,
    // or the non-character U+FFFE.
    const juce::String forbidden[] = {
        juce::String::charToString (1) + "start of heading",
        "escape " + juce::String::charToString (0x1b),
        "<a>form feed " + juce::String::charToString (0x0c) + "</a>",
        "not a character " + juce::String::charToString (0xfffe),
    };

    for (const auto* name : settingsNames)
    {
        for (const auto& value : forbidden)
        {
            SCOPED_TRACE (juce::String (name) + ": " + value.toStdString());
            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("kept", 1);
                ASSERT_TRUE (file->saveIfNeeded());
            }
            const auto before = settingsPath (name).loadFileAsString();

            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("forbidden", value);
                // `save` must fail rather than write a file that could not be read back. The next
                // checks show the earlier file is left byte for byte and still reads.
                EXPECT_FALSE (file->save());
            }
            EXPECT_EQ (settingsPath (name).loadFileAsString(), before);
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("kept"), "1");
        }
    }
}

TEST_F (SettingsFileTest, AFileAnEarlierVersionWroteWithReferencesXmlForbidsReadsEveryKeyWithoutThoseCharacters)
{
    // Earlier versions wrote their files with JUCE's XML writer, which keeps a control character, U+FFFE and U+FFFF
    // as a character reference that XML forbids: such a file read as empty, and the next change emptied it.
    juce::StringPairArray stored (false);
    juce::StringPairArray reads (false);
    // `stored` is what JUCE's writer is given and `reads` what the reader must return. For
    // example, "a", U+0001, "b" must read as "ab".
    const auto add = [&] (const juce::String& key, const juce::String& value, const juce::String& read)
    {
        stored.set (key, value);
        reads.set (key, read);
    };
    const auto around = [] (juce::juce_wchar c) { return "a" + juce::String::charToString (c) + "b"; };

    add ("artistName", "DJ " + juce::String::charToString (0x1b) + "[1mBold", "DJ [1mBold");
    add ("doNotAskAgain", "1", "1");
    // Covers the 29 controls below U+0020 other than tab, LF and CR, the only controls XML allows.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r')
            add ("U+" + juce::String::toHexString (static_cast<int> (c)), around (c), "ab");
    add ("U+FFFE", around (0xfffe), "ab");
    add ("U+FFFF", around (0xffff), "ab");
    // The reference inside the element is dropped, leaving an empty element, which reads back as
    // "<a/>".
    add ("element", "<a>&#1;</a>", "<a/>");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Automatic saving is switched off, so the `PropertiesFile` writes only on the explicit
    // `save()`.
    options.millisecondsBeforeSaving = -1;

    for (const auto* name : settingsNames)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        {
            juce::PropertiesFile earlier (settingsPath (name), options);
            earlier.getAllProperties().addArray (stored);
            earlier.setNeedsToBeSaved (true);
            ASSERT_TRUE (earlier.save());
        }
        // Comparing through `describe` shows in a failure which key differs, where comparing whole
        // arrays would not.
        EXPECT_EQ (describe (platform::openSettingsFile (name, platform::SettingsFile::Use::read)->getAllProperties()),
                   describe (reads));

        {
            auto file = platform::openSettingsFile (name);
            file->setValue ("changed", 1);
            ASSERT_TRUE (file->saveIfNeeded());
        }
        // After a change, the file holds the cleaned values plus "changed", so nothing that was
        // read is lost by the save.
        auto changed = reads;
        changed.set ("changed", "1");
        EXPECT_EQ (describe (platform::openSettingsFile (name, platform::SettingsFile::Use::read)->getAllProperties()),
                   describe (changed));
    }
}

TEST_F (SettingsFileTest, AFileThatDidNotReadAsItIsIsKeptBesideTheFileThatAChangeWrites)
{
    const auto path = settingsPath ("artist-settings");
    const auto kept = path.getSiblingFile (path.getFileName() + ".unreadable");
    // Setting a umask returns the old one, so it is set to 0 and then put back. 0644 under that
    // mask is the mode a new file gets; for example, a umask of 022 gives 0644 and 077 gives 0600.
    const auto usualMode = []
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        return 0644 & ~static_cast<int> (mask);
    }();
    const auto wellFormed = propertiesXml ("<VALUE name=\"artistName\" val=\"Joe\"/>\n");

    const struct
    {
        const char* what;
        juce::String text;
        int mode;
        std::map<juce::String, juce::String> reads;
    } files[] = {
        {"not well-formed", wellFormed.dropLastCharacters (14), 0644, {}},
        {"larger than the cap",
         propertiesXml ("<VALUE name=\"artistName\" val=\"" +
                        juce::String::repeatedString ("x", static_cast<int> (platform::maxSettingsFileSize)) + "\"/>"),
         0644,
         {}},
        {"not well-formed and unreadable by its owner", "garbage", 0200, {}},
        {"unreadable by its owner", wellFormed, 0, {}},
        {"written with a reference XML forbids", wellFormed.replace ("Joe", "J&#27;oe"), 0600, {{"artistName", "Joe"}}},
        // Values that JUCE's own lenient parser took for elements, and that no XML parser reads: the file stays
        // unread rather than read in part.
        {"written with an element XML refuses", wellFormed.replace ("/>", "><3/></VALUE>"), 0644, {}},
        {"written with attributes XML refuses", wellFormed.replace ("/>", "><a b=\"1\" b=\"2\"/></VALUE>"), 0644, {}},
    };

    for (const auto& f : files)
    {
        // Root ignores the file's permissions, so a mode-0 file reads anyway and the row's
        // expectation would not hold.
        if (f.mode == 0 && ::geteuid() == 0)
            continue; // root reads it all the same

        SCOPED_TRACE (f.what);
        userMakerFolder().deleteRecursively();
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (path.replaceWithText (f.text, false, false, nullptr));
        const auto before = readAll (path);
        // The mode is set after the bytes are saved, so modes 0200 and 0 do not keep this process
        // from writing the file.
        ASSERT_EQ (::chmod (path.getFullPathName().toRawUTF8(), static_cast<mode_t> (f.mode)), 0);

        EXPECT_EQ (platform::SettingsFile::readFile (path).values, f.reads);
        {
            auto file = platform::openSettingsFile ("artist-settings");
            file->setValue ("doNotAskAgain", true);
            ASSERT_TRUE (file->saveIfNeeded());
        }

        // A file that did not read exactly as it was must survive as "<name>.xml.unreadable"
        // beside the new file, holding its old bytes.
        ASSERT_TRUE (kept.existsAsFile()) << "the file's bytes are gone";
        // The kept file may carry a mode this process cannot read, so read access is granted
        // before its bytes are compared.
        ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_TRUE (readAll (kept) == before);
        struct stat info = {};
        ASSERT_EQ (::stat (path.getFullPathName().toRawUTF8(), &info), 0);
        // The new file gets the usual mode and not the damaged file's. The 0600 row shows this
        // happens even when part of the old file could be read.
        EXPECT_EQ (static_cast<int> (info.st_mode & 07777), usualMode);
        auto reads = f.reads;
        reads["doNotAskAgain"] = "1";
        EXPECT_EQ (platform::SettingsFile::readFile (path).values, reads);
    }
}

TEST_F (SettingsFileTest, AFileThatReadsTakesAChangeThatFitsBesideItThoughTheUsualFormWouldExceedTheCap)
{
    // Each file lies just below the cap, in a form more compact than the one JUCE's writer gives its values.
    const auto nearTheCap = [] (const juce::String& entry)
    { return propertiesXml (entry).getNumBytesAsUTF8() > 60000; };
    const struct
    {
        const char* what;
        juce::String entry;
    } files[] = {
        {"a nested value, which the writer indents",
         "<VALUE name=\"nested\"><r>" +
             juce::String::repeatedString ("<e v=\"" + juce::String::repeatedString ("x", 250) + "\"/>", 250) +
             "</r></VALUE>"},
        {"characters outside ASCII, which the writer writes as references",
         "<VALUE name=\"name\" val=\"" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x9d\xb1"), 21000) +
             "\"/>"},
        {"a CDATA section, whose characters the writer escapes",
         "<VALUE name=\"cdata\"><t><![CDATA[" + juce::String::repeatedString ("<", 64000) + "]]></t></VALUE>"},
    };

    const auto path = settingsPath ("plugin-preferences");
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.what);
        ASSERT_TRUE (nearTheCap (f.entry));
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (path.replaceWithText (propertiesXml ("<VALUE name=\"kept\" val=\"1\"/>" + f.entry + "\n"), false,
                                           false, nullptr));
        ASSERT_LE (path.getSize(), static_cast<juce::int64> (platform::maxSettingsFileSize));
        auto values = platform::SettingsFile::readFile (path).values;
        // The "kept" value plus the entry's own value; the change then removes one and adds
        // another, so the total stays two.
        ASSERT_EQ (values.size(), 2u);

        {
            auto file = platform::openSettingsFile ("plugin-preferences");
            file->setValue ("changed", 1);
            file->removeValue ("kept");
            // The save must succeed, meaning the entry is written back in a form that keeps the
            // file within the cap.
            EXPECT_TRUE (file->saveIfNeeded()) << "the change was refused";
        }
        values.erase ("kept");
        values["changed"] = "1";
        EXPECT_TRUE (platform::SettingsFile::readFile (path).values == values) << "the change is not in the file";
    }
}

TEST_F (SettingsFileTest, ASaveThatCannotWriteTheWholeFileFailsAndKeepsTheOldFile)
{
    // A name of 600 characters outside ASCII, each written as a character reference: about 5 KB of file where the
    // file-size limit, standing in for a nearly full disk or a quota, leaves room for 4 KiB.
    const auto longName = juce::String::repeatedString (juce::String::fromUTF8 ("\xe6\x9d\xb1"), 600);

    for (const auto* name : settingsNames)
    {
        SCOPED_TRACE (name);
        userMakerFolder().deleteRecursively();
        const auto path = settingsPath (name);
        {
            auto file = platform::openSettingsFile (name);
            file->setValue ("artistName", "Joe");
            file->setValue ("doNotAskAgain", true);
            ASSERT_TRUE (file->saveIfNeeded());
        }
        const auto before = path.loadFileAsString();

        {
            // The limit outlasts the file, whose destruction tries the pending save once more.
            const tz_test::FileSizeLimit limit (4096);
            auto file = platform::openSettingsFile (name);
            file->setValue ("artistName", longName);
            EXPECT_FALSE (file->save());
        }

        EXPECT_TRUE (path.loadFileAsString() == before) << "the file was replaced by " << path.getSize() << " bytes";
        // The two expected entries are the settings file and its lock. A third would be a
        // temporary file that the failed save left behind.
        EXPECT_EQ (userMakerFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2)
            << "a temporary file was left beside the file and its lock";
        const auto reread = platform::openSettingsFile (name);
        EXPECT_EQ (reread->getValue ("artistName"), "Joe");
        EXPECT_EQ (reread->getValue ("doNotAskAgain"), "1");
    }
}

TEST_F (SettingsFileTest, ASaveKeepsThePermissionsOfTheFileItReplaces)
{
    for (const auto* name : settingsNames)
    {
        // Each mode differs from the usual 0644 under a common umask, so a save that reset the
        // mode would be caught.
        for (const auto mode : {0600, 0640, 0664})
        {
            // `formatted` with "%o" prints the mode in octal, so the trace reads "mode 640" and
            // not its decimal value.
            SCOPED_TRACE (juce::String (name) + ": mode " + juce::String::formatted ("%o", mode));
            userMakerFolder().deleteRecursively();
            const auto path = settingsPath (name);
            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("kept", 1);
                ASSERT_TRUE (file->saveIfNeeded());
            }
            ASSERT_EQ (::chmod (path.getFullPathName().toRawUTF8(), static_cast<mode_t> (mode)), 0);

            {
                auto file = platform::openSettingsFile (name);
                file->setValue ("changed", 1);
                ASSERT_TRUE (file->saveIfNeeded());
            }

            struct stat info = {};
            ASSERT_EQ (::stat (path.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (static_cast<int> (info.st_mode & 07777), mode);
            EXPECT_EQ (platform::openSettingsFile (name)->getValue ("changed"), "1");
        }
    }
}

TEST_F (SettingsFileTest, ReadsAndWritesWhatJucesPropertiesFileDoesAndFollowsSymlinks)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    // Includes a key with a dot and a value that JUCE's reader might take as an element, so both
    // writers must agree on how these are written.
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
        // The bytes must equal what JUCE's `PropertiesFile` writes for the same values, so either
        // program can read the other's file.
        EXPECT_EQ (path.loadFileAsString(), reference.loadFileAsString());

        // A dotfile manager's link to a regular file elsewhere is followed.
        ASSERT_TRUE (path.deleteFile());
        // `createSymbolicLink` is called on the target, so this puts a link at the settings path
        // that points to `reference`.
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
    // The old value is saved so it can be restored. An empty result means TMPDIR was not set and
    // must be unset again afterwards.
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

    // Both the shared folders and the private TMPDIR are checked after the file is destroyed and
    // read again. Entries found are deleted so they do not pile up over runs.
    const auto left = sharedTempEntriesNamed (ownName);
    const auto leftInTemp = privateTemp.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    for (const auto& entry : left)
        juce::File (entry).deleteRecursively();
    // TMPDIR is restored before the expectations, so the environment is back to normal however
    // they turn out.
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
    // the processes (a flock keeps out another descriptor of the same process too; off the message thread each save
    // waits for the lock itself), and each round starts with none of the folders there.
    constexpr int rounds = 20;
    constexpr int openers = 8;
    for (int round = 0; round < rounds; ++round)
    {
        // A new round folder each time means every round starts with none of `.config` and the
        // folders below it present.
        const auto path = root.getChildFile ("round-" + juce::String (round))
                              .getChildFile (".config")
                              .getChildFile ("Quillmere")
                              .getChildFile ("plugin-preferences.xml");
        // Each thread decrements the count and spins until all eight have arrived. Their
        // constructors then race to create the same missing folders.
        std::atomic<int> waiting{openers};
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
                    file.setValue ("opener" + juce::String (opener), opener);
                    // Failures are counted across threads, since an `EXPECT` from a thread would
                    // not say which opener failed.
                    if (!file.saveIfNeeded())
                        ++unsaved;
                });
        for (auto& thread : threads)
            thread.join();

        SCOPED_TRACE ("round " + std::to_string (round));
        EXPECT_EQ (unsaved.load(), 0);
        const platform::SettingsFile reread (path);
        // Every opener's key must be in the file, so no save overwrote another opener's change.
        for (int opener = 0; opener < openers; ++opener)
            EXPECT_EQ (reread.getValue ("opener" + juce::String (opener)), juce::String (opener)) << opener;
        // One failing round is enough; stopping there keeps the failure output short.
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
    // own lock is still taken at once: the save is in the file when it returns, not left to wait for the lock.
    const auto path = settingsPath ("plugin-preferences");
    // The other user holds every shared-temporary lock name derived from the path, none of which
    // is the settings file's own lock.
    const tz_test::LockHoldingProcess holder (tz_test::sharedTempLockFiles (path), *user);
    ASSERT_TRUE (holder.isHolding());

    platform::SettingsFile file (path);
    file.setValue ("key", 1);
    EXPECT_TRUE (file.saveIfNeeded());
    // The value is read straight from disk with no flush, so the save must already be written when
    // `saveIfNeeded` returns.
    EXPECT_EQ (platform::SettingsFile::readFile (path).values["key"], "1");
}

TEST_F (SettingsFileTest, ALockFileThatIsNotTheUsersOwnRegularFileIsReplacedAndTheChangeSavedUnderTheLock)
{
    // Another user's lock file (a run as root against the user's home leaves one), a link, a FIFO or a folder at the
    // lock file's path used to leave every save of the file unlocked for good.
    const auto user = tz_test::otherUser();
    const auto elsewhere = root.getChildFile ("elsewhere.lock");
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        // Rows that need a second user are skipped when `otherUser` finds none.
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

        // The watchdog is given the lock path, so opening a FIFO there and waiting for a writer
        // counts as blocking.
        const auto finished = tz_test::finishesWithoutBlockingOn (
            lockFile,
            [&]
            {
                platform::SettingsFile file (path);
                EXPECT_EQ (file.getValue ("kept"), "1");
                file.setValue ("changed", 1);
                EXPECT_TRUE (file.saveIfNeeded());
                // Flush returns true once every pending write has been made within the exit
                // timeout, so the file checks below see the saved change.
                EXPECT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
            });
        EXPECT_TRUE (finished) << "taking the lock blocked";

        struct stat info = {};
        // `lstat` checks the lock path itself: it must now be a regular file owned by this user,
        // not the folder, FIFO, link or foreign file made there.
        ASSERT_EQ (::lstat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode));
        EXPECT_EQ (info.st_uid, ::geteuid());
        // Taking the lock without waiting shows the new lock file works and that the save released
        // it.
        const platform::SettingsFileLock taken (path, platform::SettingsFileLock::Wait::never);
        EXPECT_TRUE (taken.isLocked());
        // The link's target must still be empty, so replacing the link did not write through it.
        EXPECT_EQ (elsewhere.getSize(), 0) << "the link's target was written";

        const auto reread = platform::SettingsFile::readFile (path).values;
        EXPECT_EQ (reread.size(), 2u);
        EXPECT_EQ (reread.at ("kept"), "1");
        EXPECT_EQ (reread.at ("changed"), "1");
    }
}

TEST_F (SettingsFileTest, AChangeSavedWhileAnotherProcessHoldsTheLockIsWrittenAfterTheOthersChangeAndLosesNone)
{
    // Another process takes the lock, reads the file, and saves a key of its own later; meanwhile this process's
    // message thread changes another key. Waiting only a moment for the lock, the change used to be saved without
    // it, and the other process's save, of the file it had read, then removed it.
    for (const auto* name : settingsNames)
    {
        SCOPED_TRACE (name);
        const auto path = settingsPath (name);
        {
            platform::SettingsFile file (path);
            file.setValue ("before", 1);
            ASSERT_TRUE (file.saveIfNeeded());
        }

        // The holder is held in an optional so `reset` can end the other process partway through
        // the test.
        std::optional<tz_test::LockHoldingProcess> other (
            std::in_place, juce::Array<juce::File>{platform::SettingsFileLock::getLockFile (path)});
        ASSERT_TRUE (other->isHolding());
        // The other process's view of the file, read while it holds the lock and before this
        // process's change.
        const auto othersRead = platform::SettingsFile::readFile (path);

        {
            auto file = platform::openSettingsFile (name);
            file->setValue ("mine", 1);
            // The save reports success although the lock is held elsewhere, and the next check
            // shows this process already reads the new value.
            EXPECT_TRUE (file->saveIfNeeded());
        }
        EXPECT_EQ (platform::openSettingsFile (name, platform::SettingsFile::Use::read)->getValue ("mine"), "1")
            << "a read in this process misses the change";

        // The other process writes what it read plus its own key, without "mine", the way a
        // process holding the lock would.
        const auto othersText = platform::SettingsFile::writeTextWithChanges (othersRead, {{"others", "1"}});
        ASSERT_TRUE (
            platform::writeFileAtomically (path, othersText.toRawUTF8(), othersText.getNumBytesAsUTF8()).wasOk());
        other.reset();

        // After the lock is released, the pending change must be written on top of the other's
        // file. The flush waits for that write, so all three keys must be in the file.
        EXPECT_TRUE (platform::SettingsWriter::flush (platform::SettingsWriter::exitFlushTimeoutMs));
        const auto values = platform::SettingsFile::readFile (path).values;
        EXPECT_EQ (values.count ("before"), 1u);
        EXPECT_EQ (values.count ("mine"), 1u) << "this process's change was lost";
        EXPECT_EQ (values.count ("others"), 1u) << "the other process's change was lost";
    }
}

} // namespace
