// A large store for the benchmarks: modules of a driver vendor's kind, each with data
// components of every simple type and long texts, made through the library.
#ifndef KESTRUM_BENCH_LARGE_STORE_H
#define KESTRUM_BENCH_LARGE_STORE_H

#include "kestrum/config_server.h"

#include <string>

// A failed call says what failed, with the library's error text, on standard error.
bool check(IviStatus status, const char *what);

// Writes a store of `moduleCount` modules of `componentsPerModule` components each (5,000 of
// 20 make about 33 MB).
bool generateLargeStore(const std::string &path, int moduleCount, int componentsPerModule);

#endif
