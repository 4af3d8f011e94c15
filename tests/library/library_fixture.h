// What the library tests share: a fresh temporary folder per test, file helpers, and short
// wrappers around the C calls that check each status.
#ifndef KESTRUM_TESTS_LIBRARY_FIXTURE_H
#define KESTRUM_TESTS_LIBRARY_FIXTURE_H

#include "kestrum/config_server.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A fresh temporary folder, removed with everything in it when the test ends.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // A path inside the folder.
    std::string operator/(const std::string &name) const;

    std::string path;
};

std::string lastError();
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &content);
bool fileExists(const std::string &path);
// The names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string &folder);

// A configuration with its two store collections.
struct Store {
    IviHandle config = 0;
    IviHandle modules = 0;
    IviHandle apis = 0;
};

Store newStore();
Store loadStore(const std::string &path);
void closeStore(const Store &store);
// Saves the store to path, then closes it.
void saveAndClose(const Store &store, const std::string &path);

IviHandle createModule(const Store &store, const char *name);
IviHandle componentsOf(IviHandle moduleOrStructure);
IviHandle createComponent(IviHandle collection, IviInt32 type, const char *name);
// A structure with its first component, as IviConfig_CreateStructure makes it.
IviHandle createStructure(IviHandle collection, const char *name, IviInt32 firstType,
                          const char *firstName);
IviInt32 componentCount(IviHandle collection);
IviHandle referencesOf(IviHandle module);
// A new Published API entry, without version numbers.
IviHandle createUnversionedApi(const Store &store, const char *name, const char *type);
// A new entry completed as the tool does it: created, then its major and its minor version set.
IviHandle createApi(const Store &store, const char *name, const char *type, IviInt32 major,
                    IviInt32 minor);
IviHandle moduleNamed(const Store &store, const char *name);
IviHandle componentNamed(IviHandle collection, const char *name);

std::string moduleText(IviHandle module, IviInt32 property);
std::string componentText(IviHandle component, IviInt32 property);
std::string apiText(IviHandle api, IviInt32 property);

#endif
