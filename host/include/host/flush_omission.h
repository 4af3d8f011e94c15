// For the power-loss test alone (scripts/crash-test.sh), which must show that it fails when a
// flush is missing: KESTRUM_TEST_LEAVE_OUT_FLUSH names the flushes that every program and the
// library then skip, separated by commas: "file-data" (a saved file's data), "folder-entries" (a
// folder's names) and "backup-copy" (the data of a copy made by the stand-in of CopyFileA).
// Unset, as everywhere outside that test, no flush is left out.
#ifndef KESTRUM_FLUSH_OMISSION_H
#define KESTRUM_FLUSH_OMISSION_H

enum class FlushKind { fileData, folderEntries, backupCopy };

// Whether the test asked for flushes of this kind to be left out.
bool flushLeftOut(FlushKind kind);

#endif
