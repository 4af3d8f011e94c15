// Reading a store through the bound library: loading a file into a configuration of its own,
// and everything it holds into a StoreContent. Every status is tested; a failure ends the read
// with the library's error text.
#ifndef KESTRUM_STORE_READING_H
#define KESTRUM_STORE_READING_H

#include "kestrum/config_server.h"
#include "store_content.h"

#include <string>

// The library's text of its last failure.
std::string libraryError();

// A new configuration loaded from the file; false (and the configuration closed) when it does
// not load.
bool loadStore(const std::string &path, IviHandle &config, std::string &error);

void closeStore(IviHandle config);

bool readStoreContent(IviHandle config, StoreContent &content, std::string &error);

// Loads the file and reads all of it.
bool readStoreFile(const std::string &path, StoreContent &content, std::string &error);

// The software module of that name, looked up by the library (which decides what matches).
enum class ModuleLookup { found, notFound, failed };
ModuleLookup readModuleNamed(IviHandle config, const std::string &name, SoftwareModule &module,
                             std::string &error);

// The number of software modules of a loaded configuration.
bool countModules(IviHandle config, int32_t &count, std::string &error);

#endif
