// POSIX stand-ins for the few Windows functions the tool calls.
//
// They take the same arguments and give the same results as the Windows functions for every
// use the tool makes of them (docs/posix-platform.md):
// - the registry is a folder tree: $IVI_REGISTRY_ROOT (or defaultRegistryRoot) holds one folder
//   per hive, a key is a chain of sub-folders below it, a string value is a file of the value's
//   name holding the value's bytes;
// - paths are written as on Windows and mapped with nativePath();
// - a module is a shared library the process has loaded: "Name.dll" stands for "libName.so",
//   and its procedures are the library's exported symbols;
// - systemCommand understands the one command the tool gives, "pause";
// - ignoreBrokenPipes gives console writes Windows' behaviour when the reader has gone.
#ifndef KESTRUM_POSIX_WIN32_H
#define KESTRUM_POSIX_WIN32_H

#include <cstdint>

inline constexpr const char *defaultRegistryRoot = "/etc/kestrum/registry";

typedef int32_t LONG;
typedef LONG LSTATUS;
typedef uint32_t DWORD;
typedef DWORD REGSAM;
typedef DWORD *LPDWORD;
typedef int BOOL;
typedef unsigned char BYTE;
typedef BYTE *LPBYTE;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef void *LPSECURITY_ATTRIBUTES;

struct PosixModule;
typedef PosixModule *HMODULE;
typedef intptr_t (*FARPROC)();

struct PosixRegistryKey;
typedef PosixRegistryKey *HKEY;
typedef HKEY *PHKEY;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define TRUE 1
#define FALSE 0
#define KEY_READ 0x20019
#define REG_SZ 1
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_MORE_DATA 234L

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

BOOL PathFileExistsA(LPCSTR path);
BOOL PathRemoveFileSpecA(LPSTR path);

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists);

// A library that the process has loaded already (this never loads one), and a procedure it exports;
// null when there is no such library or procedure.
HMODULE GetModuleHandleA(LPCSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Makes a write to a pipe whose reader has gone fail (EPIPE), as on Windows, instead of ending
// the process with SIGPIPE: `kestrum x.xml 2>&1 | head -c1` runs to its verdict, and log.txt is
// whole. The tool ignores a failed console write.
void ignoreBrokenPipes();

// The command interpreter. "pause" shows "Press any key to continue . . . " and waits for one
// key when standard input is a terminal; otherwise it returns at once. Other commands: -1.
int systemCommand(const char *command);

#endif
