/*
 * Gives each host test a folder of its own under the system temporary folder, along with small
 * helpers for whole files, sorted listings and an environment variable set for a scope. A
 * ScratchFolder makes its folder when constructed and, when destroyed, gives owner permissions
 * back to every folder below before removing the whole tree. ScopedVariable keeps the value a
 * variable had and puts it back, or unsets it, at the end of its scope.
 */
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-host-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the folder's path; a
    // failure is recorded, not thrown.
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a folder in " << fs::temp_directory_path();
    // As the system tells a folder's path, through no link.
    path = fs::canonical(pattern);
}

ScratchFolder::~ScratchFolder()
{
    // A test may leave a folder it has shut to its owner.
    std::error_code ignored;
    // The error_code overloads keep the destructor from throwing, and links are skipped so that no
    // folder outside has its permissions changed.
    for (auto entry = fs::recursive_directory_iterator(path, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored))
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

ScopedVariable::ScopedVariable(const char *variable, std::optional<std::string> value)
    : name(variable)
{
    // Copied at once, since setenv may invalidate the pointer getenv gave.
    if (const char *old = std::getenv(variable))
        saved = old;
    if (value)
        ::setenv(variable, value->c_str(), 1);
    else
        ::unsetenv(variable);
}

ScopedVariable::~ScopedVariable()
{
    if (saved)
        ::setenv(name.c_str(), saved->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}
