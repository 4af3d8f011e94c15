// The files kept beside the master store for a while: the temporary files of saves and the side
// files of restores that bring back a lost master (host/side_file_name.h). A run that is killed
// leaves them, each a whole copy of a store at most: a later save or restore of the master
// removes those whose run is gone, and backups and check name them until then.
#ifndef KESTRUM_STORE_MASTER_SIDE_FILES_H
#define KESTRUM_STORE_MASTER_SIDE_FILES_H

#include <string>
#include <vector>

// The side files of the master at `masterPath` whose run is gone, whatever process id their
// names hold; a live run's are not among them.
bool findLeftBehindSideFiles(const std::string &masterPath, std::vector<std::string> &paths,
                             std::string &error);

// The lines that name them, for backups and check; "" for none.
std::string leftBehindText(const std::vector<std::string> &paths);

// Removes the side files of the master whose run is gone. Best effort: one that cannot be
// removed stays for a later run, and backups and check name it.
void removeLeftBehindSideFiles(const std::string &masterPath);

#endif
