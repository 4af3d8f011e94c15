// A backup is open to the users the master is open to, not to those its folder gives new files.
// On Windows CopyFileA gives the copy the access control list that its folder passes on to new
// files; the POSIX stand-in of CopyFileA gives the copy the source's owner, group, mode and
// access control list itself.
#ifndef KESTRUM_COPY_PERMISSIONS_H
#define KESTRUM_COPY_PERMISSIONS_H

// Gives the copy at `copyPath` the access control list of `sourcePath`; false when it cannot.
bool giveCopyThePermissionsOf(const char *sourcePath, const char *copyPath);

#endif
