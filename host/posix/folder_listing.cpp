/*
 * Lists the names in a folder, leaving out "." and "..".
 */
#include "host/folder_listing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

bool listFolder(const std::string &folder, std::vector<std::string> &names, int &error)
{
    names.clear();
    DIR *listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        error = errno;
        // A missing folder counts as an empty listing, with ENOENT still put in `error`.
        return errno == ENOENT;
    }
    for (errno = 0; const dirent *entry = ::readdir(listing); errno = 0) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    error = errno;
    ::closedir(listing);
    return error == 0;
}
