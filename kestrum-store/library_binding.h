// Loading the configuration server library at run time and binding its entry points into the
// table `server` (store/entry_points.h).
//
// The library is found as the system finds a library a program imports: on Windows
// IviConfigServerCAPI.dll by LoadLibrary's search (the program's folder, the system folders, the
// current folder, the PATH); elsewhere libIviConfigServerCAPI.so.1, the library's soname, found
// by the loader itself as it finds it for kestrum (LD_LIBRARY_PATH, the program's run path, the
// loader's cache, the system's folders, passing over a file of another word size), so that both
// programs load the same file.
//
// Each entry point is looked up under its plain name and, failing that, under the decorated
// names of a 32-bit __stdcall function ("_Name@N", "Name@N"): kestrum imports plain names only,
// so a library that exports an entry point only decorated cannot start kestrum, but
// kestrum-store can still call it.
#ifndef KESTRUM_STORE_LIBRARY_BINDING_H
#define KESTRUM_STORE_LIBRARY_BINDING_H

#include "calling_convention.h"
#include "store/entry_points.h"

#include <initializer_list>
#include <string>
#include <vector>

enum class ExportKind { plainName, decoratedOnly, missing };

struct EntryPointExport {
    std::string name;   // "IviConfig_Initialize"
    int stackBytes = 0; // of its arguments, in a 32-bit call
    ExportKind kind = ExportKind::missing;
    std::string exportedAs; // the name it was found under
};

struct LibraryBinding {
    bool loaded = false;
    std::string file;    // the full path of the file loaded
    std::string version; // Windows: the file version of its version resource, when it has one
    std::string error;   // why it could not be loaded
    EntryPointExport exports[entryPointCount];
    ConventionCheck convention; // made right after binding, before any other call
};

inline constexpr const char *optionalEntryPointNote =
    "kestrum does without it: a new real data component then keeps the value the library gives "
    "it";

// Loads the library and fills `server`; entry points not found stay null.
LibraryBinding bindConfigServerLibrary();

// The library file's name as the program asks for it.
const char *configServerLibraryFileName();

// The entry points among `needed` that `server` lacks, as "IviConfig_A, IviConfig_B"; empty
// when none is missing.
std::string missingEntryPoints(const LibraryBinding &binding,
                               const std::vector<EntryPoint> &needed);

// What is wrong when the library's calls do not leave the stack as __stdcall does.
std::string callingConventionProblem(const LibraryBinding &binding);

// The entry points every subcommand that reads stores calls.
extern const std::initializer_list<EntryPoint> readingEntryPoints;

// Makes sure the library is loaded, can be called, and has the entry points needed, else says
// what is wrong on standard error; false then.
bool requireEntryPoints(const LibraryBinding &binding, std::initializer_list<EntryPoint> needed);

#endif
