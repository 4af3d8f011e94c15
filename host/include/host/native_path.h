// Windows-style paths on a POSIX machine.
//
// The tool and its users write paths as on Windows: "C:\ProgramData\IVI Foundation\IVI\x.xml".
// Every component that touches the file system here (the stand-ins for the Windows file, path
// and registry functions, and the configuration server library) maps such a path with this one
// function, so that all of them agree on where a path lands:
// - backslash and slash both separate path elements;
// - a drive-letter path "X:\rest" (or "X:rest") lands at "$IVI_DRIVE_ROOT/x/rest", the drive
//   letter in lower case; without IVI_DRIVE_ROOT the root is defaultDriveRoot;
// - any other path keeps its text, with each backslash turned into a slash.
#ifndef KESTRUM_NATIVE_PATH_H
#define KESTRUM_NATIVE_PATH_H

#include <string>

inline constexpr const char *defaultDriveRoot = "/var/lib/kestrum/drives";

std::string nativePath(const char *windowsStylePath);

// The folder and the last element of a native path: "/a/b/c" gives "/a/b" and "c", "/c" gives
// "/" and "c", and a bare name "c" lies in the folder ".".
std::string folderOfNativePath(const std::string &path);
std::string nameInNativePath(const std::string &path);

#endif
