// The configuration server library's entry points, as one table that every call of the store
// layer goes through.
//
// kestrum-store does not import the library: it loads it when it starts and looks each entry
// point up by name (its library_binding.h), so that it starts even on a library that lacks some
// of them, and `check` can say which. The tests, fuzz targets and benchmarks link the library
// and fill the table from it (store/linked_library.h).
#ifndef KESTRUM_STORE_LAYER_ENTRY_POINTS_H
#define KESTRUM_STORE_LAYER_ENTRY_POINTS_H

#include "kestrum/config_server.h"

// X(name, bytes): each entry point without its prefix "IviConfig_", and the bytes of its
// arguments on the stack of a 32-bit call (the number in a decorated __stdcall name "Name@N").
#define KESTRUM_STORE_ENTRY_POINTS(X)                                                              \
    X(Initialize, 4)                                                                               \
    X(Deserialize, 8)                                                                              \
    X(Serialize, 8)                                                                                \
    X(Close, 4)                                                                                    \
    X(GetConfigStoreSoftwareModuleCollection, 8)                                                   \
    X(GetConfigStorePublishedAPICollection, 8)                                                     \
    X(GetSoftwareModulePublishedAPICollection, 8)                                                  \
    X(GetConfigComponentDataComponentCollection, 8)                                                \
    X(GetStructureDataComponentCollection, 8)                                                      \
    X(GetSoftwareModuleCount, 8)                                                                   \
    X(GetPublishedAPICount, 8)                                                                     \
    X(GetDataComponentCount, 8)                                                                    \
    X(GetSoftwareModuleItemByIndex, 12)                                                            \
    X(GetPublishedAPIItemByIndex, 12)                                                              \
    X(GetDataComponentItemByIndex, 12)                                                             \
    X(GetSoftwareModuleItemByName, 12)                                                             \
    X(GetDataComponentItemByName, 12)                                                              \
    X(GetPublishedAPIPropertyViString, 16)                                                         \
    X(GetPublishedAPIPropertyViInt32, 12)                                                          \
    X(SetPublishedAPIPropertyViInt32, 12)                                                          \
    X(GetSoftwareModulePropertyViString, 16)                                                       \
    X(SetSoftwareModulePropertyViString, 12)                                                       \
    X(GetDataComponentPropertyViString, 16)                                                        \
    X(GetDataComponentPropertyViInt32, 12)                                                         \
    X(GetDataComponentPropertyViBoolean, 12)                                                       \
    X(GetDataComponentPropertyViReal64, 12)                                                        \
    X(SetDataComponentPropertyViString, 12)                                                        \
    X(SetDataComponentPropertyViInt32, 12)                                                         \
    X(SetDataComponentPropertyViBoolean, 12)                                                       \
    X(SetDataComponentPropertyViReal64, 16)                                                        \
    X(CreatePublishedAPI, 16)                                                                      \
    X(CreateSoftwareModule, 12)                                                                    \
    X(CreateDataComponent, 16)                                                                     \
    X(CreateStructure, 20)                                                                         \
    X(DestroyPublishedAPI, 8)                                                                      \
    X(DestroySoftwareModule, 8)                                                                    \
    X(DestroyDataComponent, 8)                                                                     \
    X(AddPublishedAPIReference, 8)                                                                 \
    X(GetError, 8)                                                                                 \
    X(DisposeHandle, 4)

// One function pointer per entry point, of the type config_server.h declares; null when the
// library does not export it.
struct ConfigServer {
#define KESTRUM_STORE_MEMBER(name, bytes) decltype(&::IviConfig_##name) name;
    KESTRUM_STORE_ENTRY_POINTS(KESTRUM_STORE_MEMBER)
#undef KESTRUM_STORE_MEMBER
};

enum EntryPoint {
#define KESTRUM_STORE_ID(name, bytes) entry_##name,
    KESTRUM_STORE_ENTRY_POINTS(KESTRUM_STORE_ID)
#undef KESTRUM_STORE_ID
        entryPointCount
};

// The shapes of the entry points that count a collection and fetch an item of it by index.
using CountGetter = IviStatus(IVICONFIG_CALL *)(IviHandle, IviInt32 *);
using ItemGetter = IviStatus(IVICONFIG_CALL *)(IviHandle, IviInt32, IviHandle *);

// The entry points the program has bound or linked.
extern ConfigServer server;

#endif
