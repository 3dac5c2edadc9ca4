#include "platform/AtomicFileWriter.h"

#include "FileSizeLimit.h"
#include "TempHome.h"

#include <cerrno>
#include <cstring>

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
} // namespace
