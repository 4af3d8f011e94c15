// The temporary copies that CopyFileA writes before it gives a copy its name, so that a copy cut
// short (a kill, a crash, a full disk) never shows under the name asked for.
//
// A temporary copy is ".<name>.<process id>.<number>.partial" in the folder of its final name
// (the name shortened where the whole would be too long: side_file_name.h). Its writer holds
// its lock until it has its name or is removed (locked_side_file.h), so that only copies that
// no process is making any more are ever cleared away.
#ifndef KESTRUM_PARTIAL_COPIES_H
#define KESTRUM_PARTIAL_COPIES_H

#include <string>

// Creates and locks a new temporary copy beside `target`, with the permission bits given;
// answers its descriptor (or -1) and its path. Closing the descriptor lets the lock go.
int createPartialCopy(const std::string &target, unsigned permissions, std::string &path);

// Removes the temporary copies in the folder of `target` that no process holds.
void removeStalePartialCopies(const std::string &target);

#endif
