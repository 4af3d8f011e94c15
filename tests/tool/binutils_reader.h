// What the cross toolchain's binutils read from a Windows executable or DLL, for checks of the
// Windows build: the imports as x86_64-w64-mingw32-objdump lists them, and the resources as
// x86_64-w64-mingw32-windres decompiles them.
#ifndef KESTRUM_TEST_BINUTILS_READER_H
#define KESTRUM_TEST_BINUTILS_READER_H

#include <filesystem>
#include <map>
#include <set>
#include <string>

// The imported functions by DLL name, the DLL names in lower case. False when objdump fails.
bool readImports(const std::filesystem::path &file,
                 std::map<std::string, std::set<std::string>> &functionsByDll);

// The text of the process manifest (resource type RT_MANIFEST, id 1). False when windres fails,
// finds none, or shows it in a form other than text.
bool readManifestResource(const std::filesystem::path &file, std::string &manifest);

// The version resource as windres writes it in a resource script: the VERSIONINFO statement from
// its line "1 VERSIONINFO" to its last "END". False when windres fails or finds none.
bool readVersionResource(const std::filesystem::path &file, std::string &statement);

#endif
