// Runs of the tool as other users of this machine, which only root may start on a POSIX
// station: account numbers that no account of the machine uses, and files given to them.
#ifndef KESTRUM_TEST_OTHER_USERS_H
#define KESTRUM_TEST_OTHER_USERS_H

#include "station.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Why the test cannot run the tool as those users here ("" when it can): not a POSIX station,
// not root, a number taken by an account of the machine, or no temporary folder that every user
// may enter.
std::string whyNoRunsAs(const std::vector<unsigned> &users, const std::vector<unsigned> &groups);

// Where the stations of such tests lie: a temporary folder that every user may enter, whatever
// the temporary folder of this process (a private one, say).
std::filesystem::path stationsFolderForOtherUsers();

// Gives the file to the user and group, with the mode; fails the test when it cannot.
void setOwner(const std::filesystem::path &path, unsigned user, unsigned group, mode_t mode);

// Lets every user look into the station, as a machine's folders are.
void openStationToOthers(const Station &station);

// The station with a working folder of the user's own, for its log.txt.
Station stationOf(const Station &station, const UserIdentity &user);

#endif
