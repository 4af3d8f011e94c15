// Filling the table of entry points from the library the program links, for the tests, fuzz
// targets and benchmarks (kestrum-store binds it at run time instead).
#ifndef KESTRUM_STORE_LAYER_LINKED_LIBRARY_H
#define KESTRUM_STORE_LAYER_LINKED_LIBRARY_H

#include "store/entry_points.h"

// Inline, so that only a program that calls it needs the library at link time.
inline void useLinkedLibrary()
{
#define KESTRUM_STORE_LINKED(name, bytes) server.name = &::IviConfig_##name;
    KESTRUM_STORE_ENTRY_POINTS(KESTRUM_STORE_LINKED)
#undef KESTRUM_STORE_LINKED
}

#endif
