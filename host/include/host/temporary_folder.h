// A new folder of this user's in the machine's temporary folder, for work thrown away after:
// "<prefix>" and a few characters of its own. On Windows the paths are in the ANSI code page, as
// the A functions take them.
#ifndef KESTRUM_TEMPORARY_FOLDER_H
#define KESTRUM_TEMPORARY_FOLDER_H

#include <string>

// False with the system's error number (errno; on Windows a GetLastError code); `parent` then
// names the temporary folder that could not be used, or is empty when the system did not tell it.
bool makeTemporaryFolder(const char *prefix, std::string &folder, std::string &parent,
                         unsigned long &error);

// Removes the folder with all it holds. Best effort.
void removeTemporaryFolder(const std::string &folder);

#endif
