// The platform's part of loading the configuration server library (library_binding.h).
#ifndef KESTRUM_STORE_LIBRARY_LOADING_H
#define KESTRUM_STORE_LIBRARY_LOADING_H

#include <string>

struct LibraryBinding;

using AnyFunction = void (*)();

// Opens the library as the system finds it and fills binding.file (and, on Windows,
// binding.version); on failure fills binding.error and answers null.
void *openConfigServerLibrary(LibraryBinding &binding);

// The library's exported function of that name; null when it has none.
AnyFunction findExport(void *library, const char *name);

#endif
