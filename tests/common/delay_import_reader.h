// The delay-loaded imports of a Windows executable (x64 or x86): the DLLs it binds at their
// first call and the functions it takes from each by name. objdump does not list them, and
// GNU ld leaves the delay import entry of the data directories empty, so they are read from the
// file itself: each delay import descriptor (attributes 1, with RVAs) is found by its DLL name
// and the table of the names it imports.
#ifndef KESTRUM_TEST_DELAY_IMPORT_READER_H
#define KESTRUM_TEST_DELAY_IMPORT_READER_H

#include <filesystem>
#include <map>
#include <set>
#include <string>

// The delay-imported functions by DLL name, the DLL names in lower case. False when the file is
// no PE file that can be read.
bool readDelayImports(const std::filesystem::path &file,
                      std::map<std::string, std::set<std::string>> &functionsByDll);

#endif
