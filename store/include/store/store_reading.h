// Reading a store through the library: loading a file into a configuration of its own, and
// everything it holds into a StoreContent. Every status is tested; a failure ends the read with
// the library's error text.
#ifndef KESTRUM_STORE_LAYER_STORE_READING_H
#define KESTRUM_STORE_LAYER_STORE_READING_H

#include "kestrum/config_server.h"
#include "store/owned_handle.h"
#include "store/store_content.h"

#include <string>
#include <vector>

// The library's text of its last failure.
std::string libraryError();

// A new configuration loaded from the file; false (and the configuration closed) when it does
// not load.
bool loadStore(const std::string &path, IviHandle &config, std::string &error);

void closeStore(IviHandle config);

// How much a read takes: everything, or an outline for a listing that counts the components:
// of each module its name, description, references and components, of each data component its
// type and what a structure holds (the other texts stay empty).
enum class ReadDepth { everything, outline };

bool readStoreContent(IviHandle config, StoreContent &content, std::string &error,
                      ReadDepth depth = ReadDepth::everything);

// Loads the file and reads all of it.
bool readStoreFile(const std::string &path, StoreContent &content, std::string &error,
                   ReadDepth depth = ReadDepth::everything);

// The software module of that name, looked up by the library (which decides what matches).
enum class ModuleLookup { found, notFound, failed };
ModuleLookup readModuleNamed(IviHandle config, const std::string &name, SoftwareModule &module,
                             std::string &error);

// A store loaded for a walk a module at a time, so that no more than one of its modules need be
// held at once.
struct LoadedStore {
    OwnedConfiguration config;
    OwnedHandle modules; // the store's software modules, once their names are read
};

// Loads the file, as loadStore does.
bool openStore(const std::string &path, LoadedStore &store, std::string &error);

bool readPublishedApis(LoadedStore &store, std::vector<PublishedApi> &apis, std::string &error);

// The names of the store's software modules, in the store's order.
bool readModuleNames(LoadedStore &store, std::vector<std::string> &names, std::string &error);

// The software module at that place among the names read (from 0).
bool readModuleAt(LoadedStore &store, size_t index, SoftwareModule &module, std::string &error);

// The number of software modules of a loaded configuration.
bool countModules(IviHandle config, int32_t &count, std::string &error);

#endif
