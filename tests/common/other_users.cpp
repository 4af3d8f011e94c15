/*
 * Helps tests that run the tool under other account numbers on a POSIX station. It checks whether
 * this can be done, chooses a folder those accounts can reach, and hands files and work folders
 * over to them.
 */
#include "other_users.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The checks run in order, and the first one that fails gives the reason. A number counts as taken
// when getpwuid or getgrgid finds an account for it.
std::string whyNoRunsAs(const std::vector<unsigned> &users, const std::vector<unsigned> &groups)
{
    if (stationTarget() != StationTarget::posix)
        return "the test runs the tool as other users of this machine";
    if (geteuid() != 0)
        return "only root may run the tool as other users";
    for (unsigned user : users)
        if (getpwuid(user) != nullptr)
            return "the user number " + std::to_string(user) + " is taken on this machine";
    for (unsigned group : groups)
        if (getgrgid(group) != nullptr)
            return "the group number " + std::to_string(group) + " is taken on this machine";
    if (temporaryFolderEveryUserMayEnter().empty())
        return "neither the temporary folder nor /tmp lets every user in";
    return "";
}

fs::path stationsFolderForOtherUsers()
{
    fs::path folder = temporaryFolderEveryUserMayEnter();
    // Falls back to this process's temporary folder when no folder qualifies; whyNoRunsAs already
    // reports that case.
    return folder.empty() ? fs::temp_directory_path() : folder;
}

void setOwner(const fs::path &path, unsigned user, unsigned group, mode_t mode)
{
    // On failure, ASSERT_EQ returns from setOwner only, so the caller carries on. The owner is set
    // before the mode.
    ASSERT_EQ(chown(path.c_str(), user, group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void openStationToOthers(const Station &station)
{
    // Equivalent to mode 0755: others may list and enter the station but not write to it.
    fs::permissions(station.root, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
}

Station stationOf(const Station &station, const UserIdentity &user)
{
    Station own = station;
    // A user numbered 1234 gets work-1234 under the root, owned by that user so the tool can write
    // its log there.
    own.work = station.root / ("work-" + std::to_string(user.user));
    fs::create_directories(own.work);
    setOwner(own.work, user.user, user.group, 0755);
    return own;
}
