/*
 * Tests that TempHomeTest's clean-up, which adds write permission to folders and deletes its root,
 * never follows a symbolic link from the home into a read-only tree elsewhere. DrivenHome exposes
 * SetUp, TearDown and home, so the test drives the fixture itself and inspects the tree
 * afterwards.
 */
#include "TempHome.h"

#include <sys/stat.h>

namespace
{
/** The fixture driven by hand, so that a test can look at what its clean-up left behind. */
class DrivenHome : public tz_test::TempHomeTest
{
public:
    using TempHomeTest::home;
    using TempHomeTest::SetUp;
    using TempHomeTest::TearDown;
    // testing::Test's TestBody is pure virtual; this empty body lets the fixture be built by hand.
    void TestBody() override {}
};

mode_t modeOf (const juce::File& file)
{
    struct stat info{};
    // lstat reports a link's own mode, not its target's; 0 on failure makes the checks below fail.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

TEST (TempHome, CleanUpLeavesAFolderLinkedFromTheHomeAsItWas)
{
    const auto* base = std::getenv ("TZ_TEST_TMP");
    const auto parent = base != nullptr ? juce::File (base) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto outside = parent.getChildFile ("outside-" + juce::String (::getpid()));
    const auto inner = outside.getChildFile ("inner");
    const auto file = inner.getChildFile ("kept.txt");
    ASSERT_TRUE (inner.createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("kept"));
    // Read-only modes: had clean-up gone through the link, it would have added owner write bits,
    // and deleting could then remove kept.txt.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (inner.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_EQ (::chmod (outside.getFullPathName().toRawUTF8(), 0555), 0);

    {
        DrivenHome fixture;
        fixture.SetUp();
        ASSERT_TRUE (outside.createSymbolicLink (fixture.home.getChildFile ("link"), false));
        fixture.TearDown();
    }

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (modeOf (outside) & 07777, 0555u);
    EXPECT_EQ (modeOf (inner) & 07777, 0555u);
    EXPECT_EQ (modeOf (file) & 07777, 0444u);

    ::chmod (outside.getFullPathName().toRawUTF8(), 0755);
    ::chmod (inner.getFullPathName().toRawUTF8(), 0755);
    outside.deleteRecursively();
}
} // namespace
