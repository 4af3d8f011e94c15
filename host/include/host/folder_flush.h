// Flushing a folder's entries on POSIX, so that a name made, renamed or removed in it survives a
// power loss.
#ifndef KESTRUM_FOLDER_FLUSH_H
#define KESTRUM_FOLDER_FLUSH_H

// 0 when the folder is flushed, or when its file system cannot flush a folder at all (that is no
// failure: there is nothing more to do); otherwise the errno of the failure.
int flushFolderEntries(const char *folder);

#endif
