// What a new file takes over, on POSIX, from the file it copies or replaces, so that it is open to
// no more and no fewer users than that file: its owner and group (where the process may give
// them) and its access control list, also when that file has none beyond its mode. A new file
// gets what its folder's default access control list gives it, and keeps it unless told
// otherwise.
#ifndef KESTRUM_HOST_FILE_PERMISSIONS_H
#define KESTRUM_HOST_FILE_PERMISSIONS_H

#include <sys/types.h>

// A privileged process gives the open file `fd` the owner and group; any other gives it the
// group when it is a member of that group (as the file's owner it may). Otherwise the file stays
// the process's. Answers 0, or the system's error number.
int giveOwnerAndGroup(int fd, uid_t owner, gid_t group);

struct AccessControlListCopy {
    enum Step { done, readingTheSource, settingTheCopy };
    Step failedAt = done;
    int error = 0; // the system's error number when a step failed
};

// Gives the open file `fd`, whose mode is set already, the access control list of the file at
// `sourcePath`; when that file has none beyond its mode (or its file system has none), takes
// away any that `fd` got from its folder's default list, so that its mode alone speaks.
AccessControlListCopy copyAccessControlList(const char *sourcePath, int fd);

#endif
