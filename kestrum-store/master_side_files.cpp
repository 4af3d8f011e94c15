/*
 * Finds the side files beside a master store whose run is gone by listing the master's folder,
 * names them as text, and removes them best effort. Removal goes through the same search, so it
 * acts on exactly the files the search returns.
 */
#include "master_side_files.h"

#include "host_files.h"
#include "value_text.h"

#include "host/side_file_name.h"

#include <algorithm>
#include <cstdint>

bool findLeftBehindSideFiles(const std::string &masterPath, std::vector<std::string> &paths,
                             std::string &error)
{
    // With no separator, find_last_of gives npos and the +1 wraps to 0, so the folder is "" and
    // the name is the whole path; "C:\cfg\master.xml" gives nameStart 7, folder "C:\cfg" and name
    // "master.xml".
    size_t nameStart = masterPath.find_last_of("\\/") + 1;
    std::string folder = masterPath.substr(0, nameStart == 0 ? 0 : nameStart - 1);
    std::string masterName = masterPath.substr(nameStart);
    std::vector<std::string> names;
    if (!listFolderNames(folder, names, error))
        return false;
    paths.clear();
    for (const std::string &name : names) {
        std::uint64_t processId = 0;
        if (!isSideFileOf(name, masterName, usualNameLengthLimit) ||
            !processIdOfSideFile(name, processId))
            continue;
        std::string path = pathInFolder(folder, name);
        // Only a side file whose process id no longer belongs to a running run is kept.
        if (isLeftBehind(path, static_cast<unsigned long>(processId)))
            paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return true;
}

std::string leftBehindText(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return "";
    std::string text = "Left beside the master store by runs that were cut short:\n";
    for (const std::string &path : paths)
        text.append("  ").append(visibleText(path)).append("\n");
    return text;
}

void removeLeftBehindSideFiles(const std::string &masterPath)
{
    std::vector<std::string> paths;
    std::string error;
    // When the folder cannot be listed, nothing is removed and the error is dropped.
    if (!findLeftBehindSideFiles(masterPath, paths, error))
        return;
    for (const std::string &path : paths)
        removeFile(path, error);
}
