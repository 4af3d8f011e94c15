// Stores for the benchmarks: a large one of modules of a driver vendor's kind, each with data
// components of every simple type and long texts, made through the library; and a hostile one
// of what the library keeps but does not show, written as text.
#ifndef KESTRUM_BENCH_LARGE_STORE_H
#define KESTRUM_BENCH_LARGE_STORE_H

#include "kestrum/config_server.h"

#include <string>

// A failed call says what failed, with the library's error text, on standard error.
bool check(IviStatus status, const char *what);

// Writes a store of `moduleCount` modules of `componentsPerModule` components each (5,000 of
// 20 make about 33 MB).
bool generateLargeStore(const std::string &path, int moduleCount, int componentsPerModule);

// Writes a hostile store of `moduleCount` modules that all refer to one Published API, which
// holds an attribute of `unknownBytes` bytes that the library does not know.
bool generateHostileStore(const std::string &path, int moduleCount, int unknownBytes);

#endif
