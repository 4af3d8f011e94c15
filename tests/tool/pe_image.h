// What a Windows executable or DLL file says about itself: the functions it imports from each
// DLL, and its resources. Read from the file's bytes, for checks of the Windows build.
#ifndef KESTRUM_TEST_PE_IMAGE_H
#define KESTRUM_TEST_PE_IMAGE_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

// The imported functions by DLL name, the DLL names in lower case; functions imported by
// ordinal show as "#<ordinal>". False when the file is no well-formed 64-bit PE image.
bool readImports(const std::filesystem::path &file,
                 std::map<std::string, std::set<std::string>> &functionsByDll);

// The bytes of the resource of the given numeric type and id (its first language). False when
// the file is no well-formed 64-bit PE image or has no such resource.
bool readResource(const std::filesystem::path &file, uint32_t type, uint32_t id,
                  std::string &bytes);

inline constexpr uint32_t manifestResourceType = 24;     // RT_MANIFEST
inline constexpr uint32_t processManifestResourceId = 1; // CREATEPROCESS_MANIFEST_RESOURCE_ID

#endif
