// The temporary copies that CopyFileA writes before it gives a copy its name, so that a copy cut
// short (a kill, a crash, a full disk) never shows under the name asked for.
//
// A temporary copy is ".<name>.<process id>.<number>.partial" in the folder of its final name.
#ifndef KESTRUM_PARTIAL_COPIES_H
#define KESTRUM_PARTIAL_COPIES_H

#include <string>

// Creates a new temporary copy beside `target`, with the permission bits given; answers its
// descriptor (or -1) and its path.
int createPartialCopy(const std::string &target, unsigned permissions, std::string &path);

// Removes the temporary copies in the folder of `target` whose process is no longer running.
void removeStalePartialCopies(const std::string &target);

#endif
