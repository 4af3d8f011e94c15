/*
 * Reports nothing of the station off Windows, and builds the missing-store note from the native
 * path of the file looked for and the two environment variables that relocate the drives and the
 * registry.
 */
#include "station_facts.h"

#include "host/native_path.h"
#include "win32_on_posix/posix_win32.h"

#include <cstdlib>

namespace
{

std::string variableText(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    std::string text = name;
    // An unset or empty variable shows its fallback, so the note always names a location, as
    // "IVI_REGISTRY_ROOT (fallback)".
    return text.append(" (").append(value != nullptr && value[0] != '\0' ? value : fallback) + ")";
}

} // namespace

// Off Windows there are no code pages and no registry views to report.
StationFacts inspectStation()
{
    return {};
}

std::string missingMasterStoreNote(const char *masterPath)
{
    std::string note = ": no file ";
    note.append(nativePath(masterPath)).append("; the drives are in ");
    note.append(variableText("IVI_DRIVE_ROOT", defaultDriveRoot)).append(", the registry in ");
    return note.append(variableText("IVI_REGISTRY_ROOT", defaultRegistryRoot));
}
