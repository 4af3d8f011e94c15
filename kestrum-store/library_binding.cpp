/*
 * Fills the global table server from the configuration server library. Each entry point from
 * KESTRUM_STORE_ENTRY_POINTS gets its name and argument byte count, is looked up under its plain
 * and decorated names, and records how it was found. bindConfigServerLibrary must run first, and
 * the other functions only read the LibraryBinding it returns. requireEntryPoints turns a failed
 * load, a wrong calling convention or missing entry points into a reported failure.
 */
#include "library_binding.h"

#include "library_loading.h"
#include "tool_output.h"

namespace
{

struct EntryPointInfo {
    const char *name;
    int stackBytes;
};

// Built from the same X-macro list as the entry_ values, so slot i holds entry point i; the
// IviConfig_ prefix is pasted onto each name.
const EntryPointInfo entryPointInfo[entryPointCount] = {
#define KESTRUM_STORE_INFO(name, bytes) {"IviConfig_" #name, bytes},
    KESTRUM_STORE_ENTRY_POINTS(KESTRUM_STORE_INFO)
#undef KESTRUM_STORE_INFO
};

// Tries the names in order: plain, "_" plus name plus "@N", then name plus "@N", where N is the
// argument byte count. For example, a name taking 8 bytes is tried as Name, _Name@8, then Name@8.
AnyFunction lookUp(void *library, EntryPointExport &entry)
{
    std::string bytes = "@";
    bytes.append(std::to_string(entry.stackBytes));
    std::string underscored = "_";
    underscored.append(entry.name).append(bytes);
    std::string decorated = entry.name + bytes;
    for (const std::string &name : {entry.name, underscored, decorated}) {
        if (AnyFunction function = findExport(library, name.c_str())) {
            // The first match wins, so a plain export is preferred when both forms exist; either
            // decorated form counts as decorated only.
            entry.kind = name == entry.name ? ExportKind::plainName : ExportKind::decoratedOnly;
            entry.exportedAs = name;
            return function;
        }
    }
    // Nothing found: kind stays missing, which missingEntryPoints then reports.
    return nullptr;
}

// Through void (*)(), the one function pointer type that converts to any other unremarked.
template <typename Function> void bind(Function &member, AnyFunction function)
{
    member = reinterpret_cast<Function>(function);
}

} // namespace

const std::initializer_list<EntryPoint> readingEntryPoints = {
    entry_Initialize,
    entry_Deserialize,
    entry_Close,
    entry_GetConfigStoreSoftwareModuleCollection,
    entry_GetConfigStorePublishedAPICollection,
    entry_GetSoftwareModulePublishedAPICollection,
    entry_GetConfigComponentDataComponentCollection,
    entry_GetStructureDataComponentCollection,
    entry_GetSoftwareModuleCount,
    entry_GetPublishedAPICount,
    entry_GetDataComponentCount,
    entry_GetSoftwareModuleItemByIndex,
    entry_GetPublishedAPIItemByIndex,
    entry_GetDataComponentItemByIndex,
    entry_GetPublishedAPIPropertyViString,
    entry_GetPublishedAPIPropertyViInt32,
    entry_GetSoftwareModulePropertyViString,
    entry_GetDataComponentPropertyViString,
    entry_GetDataComponentPropertyViInt32,
    entry_GetDataComponentPropertyViBoolean,
    entry_GetDataComponentPropertyViReal64,
    entry_GetError,
    entry_DisposeHandle,
};

LibraryBinding bindConfigServerLibrary()
{
    LibraryBinding binding;
    // The table is reset first, so entry points that are not found stay null instead of keeping
    // pointers from an earlier binding.
    server = ConfigServer{};
    for (int i = 0; i < entryPointCount; ++i) {
        binding.exports[i].name = entryPointInfo[i].name;
        binding.exports[i].stackBytes = entryPointInfo[i].stackBytes;
    }
    void *library = openConfigServerLibrary(binding);
    // When loading fails, the binding comes back with loaded false, error filled by
    // openConfigServerLibrary, and server all null.
    if (library == nullptr)
        return binding;
    binding.loaded = true;
#define KESTRUM_STORE_BIND(name, bytes)                                                            \
    bind(server.name, lookUp(library, binding.exports[entry_##name]));
    KESTRUM_STORE_ENTRY_POINTS(KESTRUM_STORE_BIND)
#undef KESTRUM_STORE_BIND
    // The library stays loaded as long as the program runs.
    binding.convention = checkCallingConvention();
    return binding;
}

std::string missingEntryPoints(const LibraryBinding &binding, const std::vector<EntryPoint> &needed)
{
    std::string missing;
    // Names follow the order of needed, joined by ", "; an entry point listed twice in needed is
    // reported twice.
    for (EntryPoint entry : needed) {
        if (binding.exports[entry].kind != ExportKind::missing)
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += binding.exports[entry].name;
    }
    return missing;
}

std::string callingConventionProblem(const LibraryBinding &binding)
{
    std::string problem = "the configuration server library ";
    problem.append(binding.file)
        .append(" does not call as __stdcall does: IviConfig_GetError left ");
    problem.append(std::to_string(binding.convention.stackChange));
    return problem.append(" bytes on the stack, which would crash kestrum");
}

bool requireEntryPoints(const LibraryBinding &binding, std::initializer_list<EntryPoint> needed)
{
    // The order of checks means an unloadable or wrongly calling library is reported before any
    // missing entry points are.
    if (!binding.loaded) {
        std::string message = "cannot load the configuration server library ";
        message.append(configServerLibraryFileName()).append(": ").append(binding.error);
        reportFailure(message);
        return false;
    }
    // Only notStdcall stops here; any other convention result passes on to the entry point check.
    if (binding.convention.convention == CallingConvention::notStdcall) {
        reportFailure(callingConventionProblem(binding));
        return false;
    }
    std::string missing = missingEntryPoints(binding, needed);
    if (missing.empty())
        return true;
    std::string message = "the configuration server library ";
    message.append(binding.file).append(" lacks ").append(missing);
    reportFailure(message);
    return false;
}
