// kestrum-store's subcommands, one file each; each answers the program's exit status.
#ifndef KESTRUM_STORE_SUBCOMMANDS_H
#define KESTRUM_STORE_SUBCOMMANDS_H

#include "library_binding.h"

struct StoreToolCommand;

int runList(const StoreToolCommand &command, const LibraryBinding &binding);
int runShow(const StoreToolCommand &command, const LibraryBinding &binding);
int runDiff(const StoreToolCommand &command, const LibraryBinding &binding);
int runBackups(const StoreToolCommand &command, const LibraryBinding &binding);
int runRestore(const StoreToolCommand &command, const LibraryBinding &binding);
int runCheck(const StoreToolCommand &command, const LibraryBinding &binding);
// prune needs no library: it is not bound for it.
int runPrune(const StoreToolCommand &command, const LibraryBinding &unbound);

#endif
