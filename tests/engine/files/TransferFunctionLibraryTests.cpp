/*
 * Tests TransferFunctionLibrary, which lists transfer-function files from a factory folder and a
 * user folder, saves through callbacks it is given, and hides factory files that an overrides XML
 * file marks. The fixture builds both folders under a temporary home. Its library gets callbacks
 * that write bytesToSave and record the serialiser's target and each reported saved path. Tests
 * cover where saves land, how they fail without touching old files, how overrides are parsed
 * (hostile ones included), and how many file opens a rescan or a save costs, as counted by
 * inotify.
 */
#include "engine/files/FactoryOverrides.h"
#include "plugin/PluginAudioProcessor.h"
#include "engine/files/TransferFunctionLibrary.h"

#include "FifoWatchdog.h"
#include "HostileXmlCases.h"
#include "MessagePump.h"
#include "TempHome.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace
{
class TransferFunctionLibraryTest : public tz_test::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        factoryDir = root.getChildFile ("common").getChildFile ("Quillmere").getChildFile ("Transfer Functions");
        userDir = userMakerFolder().getChildFile ("Transfer Functions");
        ASSERT_TRUE (factoryDir.createDirectory().wasOk());
    }

    // Constructor arguments in order: a serialiser that records its target and writes bytesToSave,
    // a callback that does nothing, a name provider that returns "owner", a saved-path recorder,
    // the extension, and both folders.
    std::unique_ptr<TransferFunctionLibrary> makeLibrary (const juce::File& factory, const juce::File& user)
    {
        return std::make_unique<TransferFunctionLibrary> (
            [this] (juce::MemoryBlock& out, const juce::File& target)
            {
                // Records the file the library asked to serialise for, so tests can see where a
                // save was redirected.
                serialisedFor = target;
                out.replaceAll (bytesToSave.getData(), bytesToSave.getSize());
            },
            [] (const void*, int, const juce::File&) {}, [] { return juce::String ("owner"); },
            [this] (const juce::String& path) { savedPaths.add (path); }, "tfunc", factory, user);
    }

    std::unique_ptr<TransferFunctionLibrary> makeLibrary() { return makeLibrary (factoryDir, userDir); }

    static void createFile (const juce::File& file, const char* content = "x")
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (content));
    }

    void writeOverrides (const juce::String& xml)
    {
        ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
        ASSERT_TRUE (getFactoryOverridesFile().replaceWithText (xml));
    }

    // Entries in library order with a factory: or user: prefix, so expectations check both order
    // and origin.
    static juce::StringArray listed (const TransferFunctionLibrary& library)
    {
        juce::StringArray names;
        for (const auto& e : library.entries)
            names.add ((e.isFactory ? "factory:" : "user:") + e.file.getFileName());
        return names;
    }

    // A non-recursive listing sorted case-sensitively; comparing it before and after a save shows
    // whether a temporary file was left behind.
    static juce::StringArray folderContent (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File factoryDir, userDir, serialisedFor;
    // The bytes every save writes unless a case replaces them; the 11 matches the length of the
    // text.
    juce::MemoryBlock bytesToSave{"new content", 11};
    juce::StringArray savedPaths;
};

TEST_F (TransferFunctionLibraryTest, CreatesTheUserFolderAndKeepsItsSettings)
{
    // Constructing the library alone creates the user folder; entries stay empty until a rescan.
    const auto library = makeLibrary();
    EXPECT_TRUE (userDir.isDirectory());
    EXPECT_EQ (library->extension, "tfunc");
    EXPECT_EQ (library->userDir, userDir);
    EXPECT_EQ (library->name(), "owner");
    EXPECT_TRUE (library->entries.isEmpty());
}

TEST_F (TransferFunctionLibraryTest, RedirectsAFactoryTargetIntoTheUserFolder)
{
    const auto library = makeLibrary();
    // A target inside the factory folder is written at the same relative path under the user
    // folder. The factory subfolder is never created, and the file is listed as a user entry.
    const auto target = factoryDir.getChildFile ("Tape").getChildFile ("Warm.tfunc");

    ASSERT_TRUE (library->save (target));
    const auto written = userDir.getChildFile ("Tape").getChildFile ("Warm.tfunc");
    EXPECT_EQ (serialisedFor, written);
    EXPECT_EQ (readAll (written), bytesToSave);
    EXPECT_EQ (savedPaths, juce::StringArray (written.getFullPathName()));
    EXPECT_FALSE (factoryDir.getChildFile ("Tape").exists());
    EXPECT_EQ (listed (*library), juce::StringArray ("user:Warm.tfunc"));
}

TEST_F (TransferFunctionLibraryTest, SavesAnOutsideTargetExactlyThereReplacingTheOldFile)
{
    const auto library = makeLibrary();
    // A target outside both folders is written exactly there, replacing the old file and leaving
    // nothing else in its folder.
    const auto target = root.getChildFile ("elsewhere").getChildFile ("Mine.tfunc");
    createFile (target, "old");

    ASSERT_TRUE (library->save (target));
    EXPECT_EQ (readAll (target), bytesToSave);
    EXPECT_EQ (folderContent (target.getParentDirectory()), juce::StringArray ("Mine.tfunc"));
    EXPECT_EQ (savedPaths, juce::StringArray (target.getFullPathName()));
}

TEST_F (TransferFunctionLibraryTest, SavesUnderANameAtTheSystemsLimitAndKeepsThePermissionsOfTheFileItReplaces)
{
    // 85 three-byte characters: 255 bytes, a name too long for a temporary file named after it.
    const auto folder = root.getChildFile ("elsewhere");
    const auto target =
        folder.getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 85));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    {
        // Written in place: JUCE's own replace goes through a temporary file too long for this name.
        juce::FileOutputStream out (target);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("old", false, false, nullptr);
    }
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    const auto saved = makeLibrary()->saveWithResult (target);
    EXPECT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    EXPECT_EQ (readAll (target), bytesToSave);
    EXPECT_EQ (folderContent (folder), juce::StringArray (target.getFileName()));

    struct stat info = {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}

TEST_F (TransferFunctionLibraryTest, FailedSavesKeepTheOldFileAndReportFailure)
{
    const auto folder = root.getChildFile ("targets");
    const auto oldFile = folder.getChildFile ("Old.tfunc");
    const auto regular = folder.getChildFile ("regular");
    const auto subfolder = folder.getChildFile ("Folder.tfunc");

    // After each failure the old files keep their bytes, the folder gains nothing, no saved path
    // is reported and no entry is added.
    const struct
    {
        const char* what;
        juce::File target;
        bool emptyData;
    } cases[] = {
        {"serialiser gives no bytes", oldFile, true},
        {"parent is a regular file", regular.getChildFile ("Sub.tfunc"), false},
        {"target is a folder", subfolder, false},
        {"parent folder missing", folder.getChildFile ("missing").getChildFile ("x.tfunc"), false},
        {"no target at all", juce::File(), false},
    };

    createFile (oldFile, "old bytes \x01\x02");
    createFile (regular, "regular");
    createFile (subfolder.getChildFile ("inside"), "inside");
    const auto before = folderContent (folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With emptyData the serialiser writes zero bytes, which must fail the save.
        bytesToSave = c.emptyData ? juce::MemoryBlock() : juce::MemoryBlock ("new content", 11);
        // A fresh library per case, so entries start empty.
        const auto library = makeLibrary();
        savedPaths.clear();

        EXPECT_FALSE (library->save (c.target));
        EXPECT_EQ (readAll (oldFile), juce::MemoryBlock ("old bytes \x01\x02", 12));
        EXPECT_EQ (readAll (regular), juce::MemoryBlock ("regular", 7));
        EXPECT_EQ (readAll (subfolder.getChildFile ("inside")), juce::MemoryBlock ("inside", 6));
        EXPECT_EQ (folderContent (folder), before); // no temporary file left behind
        EXPECT_TRUE (savedPaths.isEmpty());
        EXPECT_TRUE (library->entries.isEmpty());
    }
}

TEST_F (TransferFunctionLibraryTest, AReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the cases above cover writes that cannot happen";

    const auto folder = root.getChildFile ("readonly");
    const auto oldFile = folder.getChildFile ("Old.tfunc");
    createFile (oldFile, "old");
    ASSERT_TRUE (folder.setReadOnly (true));

    const auto library = makeLibrary();
    const auto saved = library->save (oldFile);
    // Writability is restored before the checks, so the folder can still be removed whatever they
    // find.
    makeWritable (folder);

    EXPECT_FALSE (saved);
    EXPECT_EQ (readAll (oldFile), juce::MemoryBlock ("old", 3));
    EXPECT_EQ (folderContent (folder), juce::StringArray ("Old.tfunc"));
    EXPECT_TRUE (savedPaths.isEmpty());
}

TEST_F (TransferFunctionLibraryTest, HidesFactoryFilesMarkedInTheOverrides)
{
    createFile (factoryDir.getChildFile ("Tape").getChildFile ("Warm.tfunc"));
    createFile (factoryDir.getChildFile ("Clean.tfunc"));
    createFile (userDir.getChildFile ("Warm.tfunc"));
    // A key is the top folder's name followed by the file's path inside the factory folder; the
    // cases show that it is matched case-sensitively.
    const auto key = "Transfer Functions/Tape/Warm.tfunc";

    const struct
    {
        juce::String entry;
        bool hidden;
    } cases[] = {
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"yes\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"true\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\" TRUE \"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"1\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"+1\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\" -3x\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"+0\"/>", false},
        {"<Other key=\"" + juce::String (key) + "\" hidden=\"2\"/>", true},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"0\"/>", false},
        {"<Item key=\"" + juce::String (key) + "\" hidden=\"no\"/>", false},
        {"<Item key=\"" + juce::String (key) + "\"/>", false},
        {"<Item key=\"transfer functions/Tape/Warm.tfunc\" hidden=\"yes\"/>", false},
        {"<Item key=\"Transfer Functions/Warm.tfunc\" hidden=\"yes\"/>", false},
    };

    // One library serves every case; each rescan reads the overrides written just before it.
    const auto library = makeLibrary();
    for (const auto& c : cases)
    {
        writeOverrides ("<FactoryOverrides>" + c.entry + "</FactoryOverrides>");
        EXPECT_EQ (isFactoryItemHidden (key), c.hidden) << c.entry;
        library->rescan();
        // Hiding removes only the factory Warm; the user file of the same name stays listed.
        const auto expected = c.hidden
                                  ? juce::StringArray ("factory:Clean.tfunc", "user:Warm.tfunc")
                                  : juce::StringArray ("factory:Clean.tfunc", "factory:Warm.tfunc", "user:Warm.tfunc");
        EXPECT_EQ (listed (*library), expected) << c.entry;
    }

    // A file of another root element, or one that does not parse, hides nothing.
    for (const auto* xml : {"<Overrides><Item key=\"Transfer Functions/Tape/Warm.tfunc\" hidden=\"yes\"/></Overrides>",
                            "<FactoryOverrides><Item key="})
    {
        writeOverrides (xml);
        EXPECT_FALSE (isFactoryItemHidden (key)) << xml;
        // Whether the root is wrong or the XML does not parse, loadFactoryOverrides yields an
        // empty FactoryOverrides tree, not an invalid one.
        EXPECT_EQ (loadFactoryOverrides().getType().toString(), "FactoryOverrides");
        EXPECT_EQ (loadFactoryOverrides().getNumChildren(), 0);
    }
}

// Counts the opens of watched files and folders (listing a folder opens it), as the kernel reports them. The closes
// are watched too, which keeps the kernel from merging one open with the next.
class OpenCounter
{
public:
    // Non-blocking, so opens() can drain pending events and return once none are left.
    OpenCounter() : watcher (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenCounter() { close (watcher); }

    bool watch (const juce::File& file) const
    {
        // Returns false when the kernel refuses the watch, for example for a missing path.
        return inotify_add_watch (watcher, file.getFullPathName().toRawUTF8(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0;
    }

    // Reads until read returns zero or less, which with IN_NONBLOCK happens once the queue is
    // empty, and counts only the IN_OPEN events.
    int opens() const
    {
        int count = 0;
        // Aligned so the buffer can be read as inotify_event records.
        alignas (inotify_event) char events[4096];
        for (auto n = read (watcher, events, sizeof (events)); n > 0; n = read (watcher, events, sizeof (events)))
        {
            for (auto offset = 0L; offset < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (events + offset);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // Each record is a fixed header followed by len bytes of name, so the offset steps
                // over both.
                offset += static_cast<long> (sizeof (inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    const int watcher;
    JUCE_DECLARE_NON_COPYABLE (OpenCounter)
};

// A rescan opens the overrides file once, however many factory files it lists.
TEST_F (TransferFunctionLibraryTest, ARescanReadsTheOverridesFileOnce)
{
    // Twenty factory files, one of them hidden, so 19 entries are expected.
    for (int i = 0; i < 20; ++i)
        createFile (factoryDir.getChildFile ("Curve" + juce::String (i) + ".tfunc"));
    writeOverrides (
        "<FactoryOverrides><Item key=\"Transfer Functions/Curve3.tfunc\" hidden=\"yes\"/></FactoryOverrides>");
    const auto library = makeLibrary();

    // The counter starts after the library is built, so only the rescan's opens are counted.
    OpenCounter counter;
    ASSERT_TRUE (counter.watch (getFactoryOverridesFile()));
    library->rescan();

    EXPECT_EQ (counter.opens(), 1);
    EXPECT_EQ (library->entries.size(), 19);
    EXPECT_FALSE (listed (*library).contains ("factory:Curve3.tfunc"));
}

// A save lists what it wrote without walking the folders again: a big folder linked into the user folder would cost
// every save a walk on the message thread (and its entry budget could end before the saved file).
TEST_F (TransferFunctionLibraryTest, ASaveListsTheSavedFileWithoutWalkingTheFolders)
{
    // The user folder holds a symbolic link to a folder outside it, and the rescan lists the file
    // inside that linked folder.
    createFile (factoryDir.getChildFile ("Factory.tfunc"));
    createFile (userDir.getChildFile ("Old.tfunc"));
    const auto linked = root.getChildFile ("linked");
    createFile (linked.getChildFile ("Far.tfunc"));
    ASSERT_TRUE (linked.createSymbolicLink (userDir.getChildFile ("Linked"), false));
    ASSERT_TRUE (root.getChildFile ("elsewhere").createDirectory().wasOk());
    const auto library = makeLibrary();
    library->rescan();

    // Watches start after the rescan, so only opens during the four saves are counted.
    OpenCounter counter;
    ASSERT_TRUE (counter.watch (factoryDir));
    ASSERT_TRUE (counter.watch (linked));
    for (const auto& target : {userDir.getChildFile ("New.tfunc"), userDir.getChildFile ("Old.tfunc"),
                               factoryDir.getChildFile ("Tape").getChildFile ("Warm.tfunc"),
                               root.getChildFile ("elsewhere").getChildFile ("Out.tfunc")})
        ASSERT_TRUE (library->save (target)) << target.getFullPathName();

    EXPECT_EQ (counter.opens(), 0);
    // New and Warm are added as user entries. Old is not listed twice, and Out, saved outside both
    // folders, is not listed.
    EXPECT_EQ (listed (*library), juce::StringArray ("factory:Factory.tfunc", "user:Far.tfunc", "user:New.tfunc",
                                                     "user:Old.tfunc", "user:Warm.tfunc"));
}

TEST_F (TransferFunctionLibraryTest, ADeepOrNonRegularOverridesFileHidesNothing)
{
    createFile (factoryDir.getChildFile ("Clean.tfunc"));
    const auto library = makeLibrary();
    const juce::String entry ("<Item key=\"Transfer Functions/Clean.tfunc\" hidden=\"yes\"/>");

    // The entry, then 100,000 nested elements, bare ampersands or hundreds of entries inside the root.
    for (const auto& rest : {juce::String::repeatedString ("<a>", 100000), juce::String::repeatedString ("&", 60000),
                             juce::String::repeatedString ("<Item key=\"\" hidden=\"0\"/>", 300)})
    {
        // Each file holds a valid hiding entry followed by content that must make the whole file
        // count for nothing, so Clean stays listed.
        writeOverrides ("<FactoryOverrides>" + entry + rest + "</FactoryOverrides>");
        library->rescan();
        EXPECT_EQ (listed (*library), juce::StringArray ("factory:Clean.tfunc")) << rest.substring (0, 20);
    }

    ASSERT_TRUE (getFactoryOverridesFile().deleteFile());
    // A FIFO stands where the overrides file should be; a plain open for reading could wait for a
    // writer, so the rescan must not block on it.
    ASSERT_TRUE (tz_test::makeFifo (getFactoryOverridesFile()));
    EXPECT_TRUE (tz_test::finishesWithoutBlockingOn (getFactoryOverridesFile(), [&] { library->rescan(); }))
        << "the rescan blocked on a FIFO";
    EXPECT_EQ (listed (*library), juce::StringArray ("factory:Clean.tfunc"));
}

TEST_F (TransferFunctionLibraryTest, AnOverridesFileNestedPastTheStackBehindACharacterThatDecodesToZeroHidesNothing)
{
    // The overlong bytes C0 80 decode to 0 in the middle of an end tag; the 87,000 levels after it went unchecked
    // to the parser used before, which recursed once per level until the stack ran out.
    createFile (factoryDir.getChildFile ("Clean.tfunc"));
    const auto bytes = "<FactoryOverrides><Item key=\"Transfer Functions/Clean.tfunc\" hidden=\"yes\"></Item\xc0\x80>" +
                       tz_test::detail::repeated ("<a>", 87000) + "</FactoryOverrides>";
    // The file stays under maxFactoryOverridesFileSize, so it must be refused for its content and
    // not for its size.
    ASSERT_LE (bytes.size(), maxFactoryOverridesFileSize);
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (getFactoryOverridesFile().replaceWithData (bytes.data(), bytes.size()));

    const auto library = makeLibrary();
    library->rescan();
    EXPECT_EQ (listed (*library), juce::StringArray ("factory:Clean.tfunc"));
}

TEST_F (TransferFunctionLibraryTest, AHostileOverridesFileHidesNothingAndAWellFormedOneItsEntries)
{
    createFile (factoryDir.getChildFile ("Clean.tfunc"));
    // A file outside the folders that would hide Clean if its text were read as overrides; its
    // path is passed to the generator of hostile cases.
    const auto secret = root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("<Item key=\"Transfer Functions/Clean.tfunc\" hidden=\"yes\"/>"));
    const auto library = makeLibrary();
    ASSERT_TRUE (userMakerFolder().createDirectory().wasOk());

    for (const auto& c :
         tz_test::hostileXmlCases ("FactoryOverrides", "<Item key=\"Transfer Functions/Clean.tfunc\" hidden=\"yes\"/>",
                                   secret.getFullPathName().toStdString()))
    {
        ASSERT_TRUE (getFactoryOverridesFile().replaceWithData (c.bytes.data(), c.bytes.size()));
        library->rescan();
        // Cases marked readsEntries must hide Clean and leave the list empty; every other case
        // must hide nothing.
        EXPECT_EQ (listed (*library), c.readsEntries ? juce::StringArray() : juce::StringArray ("factory:Clean.tfunc"))
            << c.what;
    }
}

TEST_F (TransferFunctionLibraryTest, MakesKeysOnlyForFilesInsideTheFactoryFolder)
{
    const auto library = makeLibrary();
    // A key is made only for files inside the factory folder; a user file gets an empty string.
    EXPECT_EQ (makeFactoryOverrideKey (factoryDir.getChildFile ("Tape/Warm.tfunc"), *library, "Transfer Functions"),
               "Transfer Functions/Tape/Warm.tfunc");
    EXPECT_EQ (makeFactoryOverrideKey (userDir.getChildFile ("Warm.tfunc"), *library, "Transfer Functions"), "");
    EXPECT_EQ (getFactoryOverridesFile(), userMakerFolder().getChildFile ("factory-overrides.xml"));
    // Looking up any key in an empty overrides tree finds no entry.
    EXPECT_FALSE (findFactoryOverrideEntry (loadFactoryOverrides(), "anything").isValid());
}

TEST_F (TransferFunctionLibraryTest, ListsBothFoldersSortedIgnoringCase)
{
    createFile (userDir.getChildFile ("beta.tfunc"));
    createFile (userDir.getChildFile ("Alpha.tfunc"));
    createFile (userDir.getChildFile ("Sub").getChildFile ("gamma.tfunc"));
    createFile (userDir.getChildFile ("notes-tfunc"));
    createFile (userDir.getChildFile ("readme.txt"));
    createFile (factoryDir.getChildFile ("zeta.tfunc"));
    createFile (factoryDir.getChildFile ("Eta.tfunc"));

    const auto library = makeLibrary();
    library->rescan();
    // Factory entries come before user entries, each group sorted ignoring case. notes-tfunc is
    // listed though it has no dot before the extension, and readme.txt is not.
    EXPECT_EQ (listed (*library), juce::StringArray ("factory:Eta.tfunc", "factory:zeta.tfunc", "user:Alpha.tfunc",
                                                     "user:beta.tfunc", "user:notes-tfunc", "user:gamma.tfunc"));
}

TEST_F (TransferFunctionLibraryTest, AFolderTheSystemDoesNotProvideIsNeverUsed)
{
    // With no folders at all, a rescan finds nothing and a save to an empty File fails without
    // reporting a path.
    const auto library = makeLibrary (juce::File(), juce::File());
    library->rescan();
    EXPECT_TRUE (library->entries.isEmpty());
    EXPECT_FALSE (library->save (juce::File()));
    EXPECT_TRUE (savedPaths.isEmpty());

    // The processor without a per-user folder: no folder is made up at the root.
    const auto rootFolderExisted = juce::File ("/Quillmere").exists();
    ::unsetenv ("HOME");
    {
        PluginAudioProcessor processor;
        EXPECT_EQ (processor.transferFunctionLibrary->userDir, juce::File());
        EXPECT_EQ (processor.transferFunctionLibrary->factoryDir.getFileName(), "Transfer Functions");
        EXPECT_NE (processor.transferFunctionLibrary->factoryDir.getParentDirectory(), juce::File ("/Quillmere"));
        EXPECT_EQ (getFactoryOverridesFile(), juce::File());
        EXPECT_FALSE (isFactoryItemHidden ("Transfer Functions/a.tfunc"));
    }
    if (!rootFolderExisted)
    {
        EXPECT_FALSE (juce::File ("/Quillmere").exists());
    }
    tz_test::pumpFor (10);
}

TEST_F (TransferFunctionLibraryTest, TheProcessorsLibrarySavesItsTableIntoTheUserFolder)
{
    // The processor's own library points at the same temporary user folder.
    PluginAudioProcessor processor;
    auto& library = *processor.transferFunctionLibrary;
    EXPECT_EQ (library.userDir, userDir);
    EXPECT_TRUE (userDir.isDirectory());
    EXPECT_EQ (library.extension, "tfunc");

    const auto target = userDir.getChildFile ("Saved.tfunc");
    ASSERT_TRUE (library.save (target));
    juce::MemoryBlock expected;
    processor.serializeTransferFunction (expected);
    // The saved file must hold exactly the bytes serializeTransferFunction produces.
    EXPECT_EQ (readAll (target), expected);
    ASSERT_EQ (library.entries.size(), 1);
    EXPECT_EQ (library.entries[0].file, target);
}

TEST_F (TransferFunctionLibraryTest, CrossLinkedFoldersListEachRealFileOnce)
{
    // Folders A and B each hold one or three links to the other, forming loops. The rescan must
    // end and list each real file once, compared by canonical path.
    for (const int linksPerFolder : {1, 3})
    {
        const auto folders = userDir.getChildFile ("loop" + juce::String (linksPerFolder));
        const auto a = folders.getChildFile ("A");
        const auto b = folders.getChildFile ("B");
        createFile (a.getChildFile ("a.tfunc"));
        createFile (b.getChildFile ("b.tfunc"));
        for (int i = 0; i < linksPerFolder; ++i)
        {
            const auto link = "l" + juce::String (i);
            std::filesystem::create_directory_symlink ("../B", (a.getFullPathName() + "/" + link).toStdString());
            std::filesystem::create_directory_symlink ("../A", (b.getFullPathName() + "/" + link).toStdString());
        }

        auto library = makeLibrary();
        library->rescan();

        const auto realPath = [] (const juce::File& f)
        { return std::filesystem::canonical (f.getFullPathName().toStdString()).string(); };
        std::multiset<std::string> realFiles;
        for (const auto& e : library->entries)
            realFiles.insert (realPath (e.file));
        const std::multiset<std::string> expected{realPath (a.getChildFile ("a.tfunc")),
                                                  realPath (b.getChildFile ("b.tfunc"))};
        EXPECT_EQ (realFiles, expected) << linksPerFolder << " links per folder";

        // false keeps the removal from following the links into the other folder.
        ASSERT_TRUE (folders.deleteRecursively (false));
    }
}
} // namespace
