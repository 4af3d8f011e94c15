// Where a path written as on Windows lands on this machine: drive letters under IVI_DRIVE_ROOT.
#include "host/native_path.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

// Each case sets or unsets IVI_DRIVE_ROOT to driveRoot, then expects nativePath(windowsPath) to
// give native.
struct PathCase {
    std::optional<std::string> driveRoot; // IVI_DRIVE_ROOT; nullopt when unset
    const char *windowsPath;
    std::string native;
};

const PathCase pathCases[] = {
    {"/srv/drives", "C:\\ProgramData\\IVI Foundation\\IVI\\IviConfigurationStore.xml",
     "/srv/drives/c/ProgramData/IVI Foundation/IVI/IviConfigurationStore.xml"},
    {"/srv/drives", "c:/IVI/store.xml", "/srv/drives/c/IVI/store.xml"},
    {"/srv/drives", "D:relative\\store.xml", "/srv/drives/d/relative/store.xml"},
    {"/srv/drives", "Z:\\", "/srv/drives/z/"},
    {"/srv/drives", "Z:", "/srv/drives/z/"},
    {"/srv/drives", "C:\\a\\\\b\\", "/srv/drives/c/a//b/"},
    {"station/drives", "C:\\store.xml", "station/drives/c/store.xml"},
    {"/srv/drives", "store\\store.xml", "store/store.xml"},
    {"/srv/drives", "/var/store.xml", "/var/store.xml"},
    {"/srv/drives", "\\\\server\\share\\store.xml", "//server/share/store.xml"},
    {"/srv/drives", "1:\\store.xml", "1:/store.xml"},
    {"/srv/drives", ":\\store.xml", ":/store.xml"},
    {"/srv/drives", "", ""},
    {std::nullopt, "C:\\IVI\\store.xml", std::string(defaultDriveRoot) + "/c/IVI/store.xml"},
    {"", "C:\\IVI\\store.xml", std::string(defaultDriveRoot) + "/c/IVI/store.xml"},
    {std::nullopt, "IVI\\store.xml", "IVI/store.xml"},
};

TEST(NativePath, DriveLettersLandUnderTheDriveRootAndOtherPathsKeepTheirText)
{
    EXPECT_STREQ(defaultDriveRoot, "/var/lib/kestrum/drives");
    for (const PathCase &test : pathCases) {
        SCOPED_TRACE(std::string(test.windowsPath) + " under " +
                     test.driveRoot.value_or("(unset)"));
        // Restored at the end of each pass, so no case sees the previous case's root.
        ScopedVariable driveRoot("IVI_DRIVE_ROOT", test.driveRoot);
        EXPECT_EQ(nativePath(test.windowsPath), test.native);
    }
    EXPECT_EQ(nativePath(nullptr), "");
}

TEST(NativePath, SplitsAPathIntoItsFolderAndName)
{
    // No slash gives ".", a top-level file keeps "/" as its folder, and a trailing slash gives an
    // empty name with the slash dropped from the folder.
    const struct {
        std::string path;
        std::string folder;
        std::string name;
    } cases[] = {
        {"/srv/drives/c/store.xml", "/srv/drives/c", "store.xml"},
        {"/store.xml", "/", "store.xml"},
        {"store.xml", ".", "store.xml"},
        {"IVI/store.xml", "IVI", "store.xml"},
        {"IVI/", "IVI", ""},
        {"", ".", ""},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(folderOfNativePath(test.path), test.folder) << test.path;
        EXPECT_EQ(nameInNativePath(test.path), test.name) << test.path;
    }
}

} // namespace
