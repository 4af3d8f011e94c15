// The names in a folder: a folder that is not there holds none, any other failure is told.
#include "host/folder_listing.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// One listing case: layOut builds entries in a fresh scratch folder and answers the path handed to
// listFolder, listed is the result expected from it, and names is the list expected after sorting,
// empty for every failing case.
struct ListingCase {
    const char *what;
    // Lays out what is listed in the scratch folder; answers the path to list.
    std::function<std::string(const ScratchFolder &)> layOut;
    bool listed;
    int error; // when not listed
    std::vector<std::string> names;
};

// A folder that is missing, or that sits below a missing one, counts as listed with no names; a
// file, or a path that runs through a file, fails with ENOTDIR.
const ListingCase listingCases[] = {
    {"an empty folder",
     [](const ScratchFolder &folder) { return folder.path.string(); },
     true,
     0,
     {}},
    {"a folder of files, folders and links",
     [](const ScratchFolder &folder) {
         // One entry of each kind: a hidden name, a name with a newline, a folder and a dangling
         // link. All five are expected back by name, without "." or "..", and in byte order the
         // dot name sorts first.
         writeFile(folder / "store.xml", "");
         writeFile(folder / ".store.xml.1.2.tmp", "");
         writeFile(folder / "line\nbreak", "");
         // EXPECT rather than ASSERT inside the lambda, so a failed setup step is reported and the
         // case still runs.
         EXPECT_EQ(::mkdir((folder / "ternix").c_str(), 0700), 0);
         EXPECT_EQ(::symlink("nowhere", (folder / "dangling").c_str()), 0);
         return folder.path.string();
     },
     true,
     0,
     {".store.xml.1.2.tmp", "dangling", "line\nbreak", "store.xml", "ternix"}},
    {"a folder that is not there",
     [](const ScratchFolder &folder) { return folder / "missing"; },
     true,
     0,
     {}},
    {"a folder below one that is not there",
     [](const ScratchFolder &folder) { return folder / "missing/below"; },
     true,
     0,
     {}},
    {"a file",
     [](const ScratchFolder &folder) {
         writeFile(folder / "store.xml", "<store/>");
         return folder / "store.xml";
     },
     false,
     ENOTDIR,
     {}},
    {"a path through a file",
     [](const ScratchFolder &folder) {
         writeFile(folder / "store.xml", "<store/>");
         return folder / "store.xml/below";
     },
     false,
     ENOTDIR,
     {}},
};

TEST(FolderListing, ListsTheNamesAndTellsAFailure)
{
    for (const ListingCase &test : listingCases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        std::string path = test.layOut(folder);
        // Starts non-empty so that each case shows listFolder replaces the vector; the stale entry
        // must be gone even when the listing fails.
        std::vector<std::string> names{"left from before"};
        // -1 is no errno value, so a failure that leaves error untouched shows up.
        int error = -1;
        EXPECT_EQ(listFolder(path, names, error), test.listed);
        if (!test.listed) {
            EXPECT_EQ(error, test.error) << std::strerror(error);
        }
        // Directory order is unspecified, so only the sorted names are compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, test.names);
    }
}

TEST(FolderListing, AFolderTheUserMayNotReadIsAFailure)
{
    // Permission bits do not stop root from reading, so the case would prove nothing there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ScratchFolder folder;
    // 0300 lets the owner write and enter but not read, so opening the folder to list it fails
    // with EACCES; the ScratchFolder destructor gives the owner full permissions back before
    // removing it.
    ASSERT_EQ(::mkdir((folder / "shut").c_str(), 0300), 0);
    std::vector<std::string> names;
    int error = 0;
    EXPECT_FALSE(listFolder(folder / "shut", names, error));
    EXPECT_EQ(error, EACCES);
}

} // namespace
