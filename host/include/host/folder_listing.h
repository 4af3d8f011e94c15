// The names in a folder, without "." and "..". A folder that does not exist holds none; any other
// failure answers false with the system's error number (errno; on Windows a GetLastError code).
// On Windows the folder and the names are in UTF-16, as the wide functions take and give them.
#ifndef KESTRUM_FOLDER_LISTING_H
#define KESTRUM_FOLDER_LISTING_H

#include <string>
#include <vector>

#if defined(_WIN32)
bool listFolder(const std::wstring &folder, std::vector<std::wstring> &names, unsigned long &error);
#else
bool listFolder(const std::string &folder, std::vector<std::string> &names, int &error);
#endif

#endif
