#include "platform/AtomicFileWriter.h"

#include "FileSizeLimit.h"
#include "LockHoldingProcess.h"
#include "TempHome.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The folder whose flushes the fsync below watches, and the file whose content each flush finds there.
std::atomic<dev_t> watchedFolderDevice{0};
std::atomic<ino_t> watchedFolderInode{0};
juce::File watchedFile;
juce::StringArray contentAtFolderFlushes;
} // namespace

// Every fsync of this program, seen on its way to the system: a flush of the watched folder notes what the watched
// file holds at that moment.
extern "C" int fsync (int fd)
{
    struct stat info = {};
    if (::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_dev == watchedFolderDevice.load() &&
        info.st_ino == watchedFolderInode.load())
        contentAtFolderFlushes.add (watchedFile.loadFileAsString());
    return static_cast<int> (::syscall (SYS_fsync, fd));
}

namespace
{
class AtomicFileWriterTest : public tz_test::TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        folder = root.getChildFile ("target folder");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    juce::StringArray folderContent() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        return names;
    }

    juce::File folder;
};

juce::MemoryBlock someBytes (size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> (i * 7 + 3);
    return block;
}

TEST_F (AtomicFileWriterTest, NamesUpToTheSystemsLimitAreSavedWithoutLeavingATemporaryFile)
{
    // Every length from 234 to 255 bytes, in ASCII and in three-byte characters led by 0 to 2 ASCII letters.
    const auto euro = juce::String::fromUTF8 ("\xe2\x82\xac");
    juce::StringArray names;
    for (int bytes = 234; bytes <= 255; ++bytes)
    {
        names.add (juce::String::repeatedString ("a", bytes));
        names.add (juce::String::repeatedString ("b", bytes % 3) + juce::String::repeatedString (euro, bytes / 3));
    }

    const auto data = someBytes (70000);
    for (const auto& name : names)
    {
        SCOPED_TRACE (juce::String (name.getNumBytesAsUTF8()) + " bytes: " + name);
        ASSERT_TRUE (name.getNumBytesAsUTF8() >= 234 && name.getNumBytesAsUTF8() <= 255);
        const auto target = folder.getChildFile (name);
        {
            // Written in place: JUCE's own replace goes through a temporary file too long for these names.
            juce::FileOutputStream out (target);
            ASSERT_TRUE (out.openedOk());
            out.writeText ("old", false, false, nullptr);
        }

        const auto result = platform::writeFileAtomically (target, data.getData(), data.getSize());
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (readAll (target) == data);
        EXPECT_EQ (folderContent(), juce::StringArray (name));
        target.deleteFile();
    }
}

TEST_F (AtomicFileWriterTest, AFullDiskIsReportedWithTheSystemsReasonAndKeepsTheOldFile)
{
    const auto target = folder.getChildFile ("curve.tfunc");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto data = someBytes (70000);

    // The file-size limit fails the write the way a full disk does, with a system error of its own.
    const auto result = [&]
    {
        const tz_test::FileSizeLimit limit (4096);
        return platform::writeFileAtomically (target, data.getData(), data.getSize());
    }();

    ASSERT_TRUE (result.failed());
    const auto message = result.getErrorMessage();
    EXPECT_TRUE (message.startsWith ("Cannot write ")) << message;
    EXPECT_TRUE (message.endsWith (": " + juce::String (std::strerror (EFBIG)))) << message;
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (folderContent(), juce::StringArray ("curve.tfunc"));
}

TEST_F (AtomicFileWriterTest, TheFolderIsFlushedAfterTheRenameSoThatTheNewFileOutlastsAPowerLoss)
{
    const auto target = folder.getChildFile ("curve.tfunc");
    ASSERT_TRUE (target.replaceWithText ("old"));
    struct stat info = {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    watchedFile = target;
    contentAtFolderFlushes.clear();
    watchedFolderDevice = info.st_dev;
    watchedFolderInode = info.st_ino;

    const juce::String data ("new");
    const auto result = platform::writeFileAtomically (target, data.toRawUTF8(), data.getNumBytesAsUTF8());
    watchedFolderInode = 0;

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (contentAtFolderFlushes.joinIntoString ("|"), "new") << "the folder's flushes saw the file so";
}

TEST_F (AtomicFileWriterTest, TemporaryFilesThatCrashedSavesLeftAreRemovedAndThoseOfSavesAtWorkKept)
{
    // Whichever file a crashed save was writing, the next save into the folder removes what it left.
    const auto target = folder.getChildFile ("curve.tfunc");
    const juce::StringArray abandoned{".curve.tfunc.0123456789abcdef.tmp", ".curve.tfunc.FEDCBA9876543210.tmp",
                                      ".other.tfunc.0123456789abcdef.tmp",
                                      ".a name of thirty-two bytes.tfunc.0123456789abcdef.tmp"};
    const juce::StringArray others{".curve.tfunc.tmp", "curve.tfunc.0123456789abcdef.tmp",
                                   ".other.tfunc.0123456789abcde.tmp", ".other.tfunc0123456789abcdef.tmp",
                                   ".a name of thirty-three bytes.tfun.0123456789abcdef.tmp"};
    for (const auto& name : abandoned)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("cut short"));
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not the target's"));

    // A save at work holds its temporary file locked.
    const auto atWork = folder.getChildFile (".curve.tfunc.00000000000000aa.tmp");
    const tz_test::LockHoldingProcess writer (juce::Array<juce::File>{atWork});
    ASSERT_TRUE (writer.isHolding());

    const auto data = someBytes (100);
    const auto result = platform::writeFileAtomically (target, data.getData(), data.getSize());
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto expected = others;
    expected.add (atWork.getFileName());
    expected.add (target.getFileName());
    auto content = folderContent();
    content.sort (false);
    expected.sort (false);
    EXPECT_EQ (content.joinIntoString (", "), expected.joinIntoString (", "));
}
} // namespace
