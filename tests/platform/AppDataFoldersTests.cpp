/*
 * Checks that the settings folder and settings file come back empty unless HOME names an absolute
 * folder below the root, and that every spelling of the temporary home resolves to its .config
 * folder.
 */
#include "TempHome.h"

#include "platform/AppDataFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using AppDataFoldersTest = tz_test::TempHomeTest;

TEST_F (AppDataFoldersTest, AHomeThatComesToTheRootOrIsNoAbsoluteFolderGivesNoSettingsFolder)
{
    // Each value is empty, relative, a literal ~, or resolves to / once . and .. are applied.
    for (const auto* value : {"", "/", "//", "///", "/.", "/./", "/..", "/../", "/tmp/..", "/tmp/../", "/tmp/./..",
                              "relative/home", ".", "~"})
    {
        SCOPED_TRACE (std::string ("HOME=\"") + value + "\"");
        ::setenv ("HOME", value, 1);
        // The folder and a file inside it must both come back as the empty path.
        EXPECT_EQ (platform::getUserApplicationDataFolder().getFullPathName(), "");
        EXPECT_EQ (platform::getSettingsFile ("plugin-preferences.xml").getFullPathName(), "");
    }

    // A home below the root, however written, still counts.
    for (const auto& value : {home.getFullPathName(), home.getFullPathName() + "/", home.getFullPathName() + "/.",
                              home.getFullPathName() + "/../" + home.getFileName()})
    {
        SCOPED_TRACE ("HOME=\"" + value + "\"");
        ::setenv ("HOME", value.toRawUTF8(), 1);
        EXPECT_EQ (platform::getUserApplicationDataFolder().getFullPathName(),
                   home.getChildFile (".config").getFullPathName());
    }
}
} // namespace
