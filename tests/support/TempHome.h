#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tz_test
{
/** A fresh folder under $TZ_TEST_TMP (or the system temp folder) that serves as HOME for one test. */
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* base = std::getenv ("TZ_TEST_TMP");
        const auto parent =
            base != nullptr ? juce::File (base) : juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's names hold '/': it is kept out of the folder's name, so that tests running at once
        // never share (and race to make) a parent folder.
        const auto name = (juce::String ("files-") + info->test_suite_name() + "-" + info->name() + "-" +
                           juce::String (::getpid()))
                              .replaceCharacter ('/', '_');
        root = parent.getChildFile (name);
        makeWritable (root);
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk()) << root.getFullPathName();
        home = root.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory().wasOk());

        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.c_str(), 1);
        makeWritable (root);
        root.deleteRecursively();
    }

    /** Makes the folder HOME for the rest of the test (and what home and userMakerFolder() lead to); TearDown still
        puts back the HOME from before the test. */
    void useHome (const juce::File& folder)
    {
        home = folder;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    /** The per-user maker folder that HOME now leads to. */
    juce::File userMakerFolder() const { return home.getChildFile (".config").getChildFile ("Quillmere"); }

    /** Lets the owner list, enter and change the folder and every folder inside it, so that all of it can be removed;
        never goes through a link, so that nothing a link leads to changes. */
    static void makeWritable (const juce::File& folder)
    {
        const std::filesystem::path path (folder.getFullPathName().toStdString());
        std::error_code error;
        if (std::filesystem::symlink_status (path, error).type() != std::filesystem::file_type::directory)
            return;
        std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                      error);
        for (const auto& entry : std::filesystem::directory_iterator (path, error))
            makeWritable (juce::File (entry.path().string()));
    }

    static juce::MemoryBlock readAll (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File root, home;
    std::string previousHome;
};
} // namespace tz_test
