// The throwaway folder of `check`, made in the machine's temporary folder and held until it is
// removed, and what to say when it cannot be made or is no longer the folder made.
#ifndef KESTRUM_STORE_THROWAWAY_FOLDER_H
#define KESTRUM_STORE_THROWAWAY_FOLDER_H

#include "host/temporary_folder.h"

#include <string>

// False, with the reason for people, when the temporary folder cannot be used or another user
// could change it: then nothing was written.
bool makeThrowawayFolder(TemporaryFolder &folder, std::string &error);

std::string folderFaultText(const TemporaryFolderError &error);

#endif
