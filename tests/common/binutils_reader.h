// What the cross toolchain's binutils read from a Windows executable or DLL, for checks of the
// Windows builds (x64 and x86): the imports and exports as x86_64-w64-mingw32-objdump lists them,
// and the resources as x86_64-w64-mingw32-windres decompiles them. Both read 32-bit files too.
#ifndef KESTRUM_TEST_BINUTILS_READER_H
#define KESTRUM_TEST_BINUTILS_READER_H

#include <filesystem>
#include <map>
#include <set>
#include <string>

// The imported functions by DLL name, the DLL names in lower case. False when objdump fails.
bool readImports(const std::filesystem::path &file,
                 std::map<std::string, std::set<std::string>> &functionsByDll);

// The names the file exports, as objdump lists them in its export table. False when objdump
// fails or the file exports nothing.
bool readExports(const std::filesystem::path &file, std::set<std::string> &names);

// The file's format as objdump names it: "pei-x86-64" or "pei-i386". Empty when objdump fails.
std::string readFileFormat(const std::filesystem::path &file);

// The text of the process manifest (resource type RT_MANIFEST, id 1). False when windres fails,
// finds none, or shows it in a form other than text.
bool readManifestResource(const std::filesystem::path &file, std::string &manifest);

// The version resource as windres writes it in a resource script: the VERSIONINFO statement from
// its line "1 VERSIONINFO" to its last "END". False when windres fails or finds none.
bool readVersionResource(const std::filesystem::path &file, std::string &statement);

#endif
