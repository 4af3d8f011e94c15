// A copy made by CopyFileA is on disk before anything relies on it: Windows's CopyFileA leaves
// the new file in the system's cache, so that after a power cut a backup could be empty while
// the master it was made of already holds new content. The POSIX stand-in of CopyFileA flushes
// the copy and its folder itself.
#ifndef KESTRUM_COPY_FLUSH_H
#define KESTRUM_COPY_FLUSH_H

// Flushes the file at `path` to disk; false when it cannot.
bool flushCopyToDisk(const char *path);

#endif
