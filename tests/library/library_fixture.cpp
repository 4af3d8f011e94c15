/*
 * Implements the shared test helpers: a temporary folder made with mkdtemp and removed recursively
 * when it goes out of scope, whole-file read and write helpers, and thin wrappers around the
 * IviConfig C calls. A wrapper records a gtest failure when its call does not return
 * IVICONFIG_SUCCESS, and most append the library's last error text; none stops the test, and on
 * failure they hand back the zero handle or a -1 count so callers keep running. newStore
 * initializes a configuration and fetches its module and Published API collections, and loadStore,
 * saveAndClose and the create and lookup helpers all work through those handles.
 */
#include "library_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a mutable std::string
    // passed through data(); if it fails, the test is marked failed but carries on, and path keeps
    // the unreplaced pattern.
    std::string pattern = (fs::temp_directory_path() / "kestrum-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder";
    path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string TempFolder::operator/(const std::string &name) const
{
    // Joins with a plain '/', so name may hold subfolders; for example folder / "bad.xml" gives
    // "<path>/bad.xml".
    return path + "/" + name;
}

std::string lastError()
{
    char text[256] = "";
    // sizeof text passes the 256-byte capacity, so the library knows how much it may write into
    // the buffer.
    EXPECT_EQ(IviConfig_GetError(sizeof text, text), IVICONFIG_SUCCESS);
    return text;
}

std::string readFile(const std::string &path)
{
    // Binary mode returns the bytes unchanged; a file that cannot be opened yields an empty string
    // rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string &path, const std::string &content)
{
    // trunc drops earlier content, so one path can be rewritten for each test case.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool fileExists(const std::string &path)
{
    std::error_code ignored;
    // The error_code overload returns false instead of throwing when the path cannot be checked.
    return fs::exists(path, ignored);
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting removes the dependence on the order the directory iterator yields, so tests can
    // compare with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

Store newStore()
{
    Store store;
    // Initialize must come first: both collection handles are read from the configuration it
    // creates.
    EXPECT_EQ(IviConfig_Initialize(&store.config), IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_GetConfigStoreSoftwareModuleCollection(store.config, &store.modules),
              IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_GetConfigStorePublishedAPICollection(store.config, &store.apis),
              IVICONFIG_SUCCESS);
    return store;
}

Store loadStore(const std::string &path)
{
    Store store = newStore();
    // gtest evaluates a streamed message only when the expectation fails, so lastError is read
    // only then, before any later call can replace it.
    EXPECT_EQ(IviConfig_Deserialize(store.config, path.c_str()), IVICONFIG_SUCCESS) << lastError();
    return store;
}

void closeStore(const Store &store)
{
    EXPECT_EQ(IviConfig_Close(store.config), IVICONFIG_SUCCESS);
}

void saveAndClose(const Store &store, const std::string &path)
{
    // Serialize runs before closing, while the configuration handle is still valid.
    EXPECT_EQ(IviConfig_Serialize(store.config, path.c_str()), IVICONFIG_SUCCESS) << lastError();
    closeStore(store);
}

IviHandle createModule(const Store &store, const char *name)
{
    IviHandle module = 0;
    EXPECT_EQ(IviConfig_CreateSoftwareModule(store.modules, name, &module), IVICONFIG_SUCCESS)
        << lastError();
    return module;
}

IviHandle componentsOf(IviHandle moduleOrStructure)
{
    IviHandle collection = 0;
    // The module's own component collection is tried first; if that call does not succeed, the
    // handle is treated as a structure, and only that second call is checked.
    if (IviConfig_GetConfigComponentDataComponentCollection(moduleOrStructure, &collection) ==
        IVICONFIG_SUCCESS)
        return collection;
    EXPECT_EQ(IviConfig_GetStructureDataComponentCollection(moduleOrStructure, &collection),
              IVICONFIG_SUCCESS)
        << lastError();
    return collection;
}

IviHandle createComponent(IviHandle collection, IviInt32 type, const char *name)
{
    IviHandle component = 0;
    EXPECT_EQ(IviConfig_CreateDataComponent(collection, type, name, &component), IVICONFIG_SUCCESS)
        << lastError();
    return component;
}

IviHandle createStructure(IviHandle collection, const char *name, IviInt32 firstType,
                          const char *firstName)
{
    IviHandle structure = 0;
    EXPECT_EQ(IviConfig_CreateStructure(collection, name, firstType, firstName, &structure),
              IVICONFIG_SUCCESS)
        << lastError();
    return structure;
}

IviInt32 componentCount(IviHandle collection)
{
    // -1 marks a count that the call never wrote.
    IviInt32 count = -1;
    EXPECT_EQ(IviConfig_GetDataComponentCount(collection, &count), IVICONFIG_SUCCESS);
    return count;
}

IviHandle referencesOf(IviHandle module)
{
    IviHandle references = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModulePublishedAPICollection(module, &references),
              IVICONFIG_SUCCESS)
        << lastError();
    return references;
}

IviHandle createUnversionedApi(const Store &store, const char *name, const char *type)
{
    IviHandle api = 0;
    EXPECT_EQ(IviConfig_CreatePublishedAPI(store.apis, name, type, &api), IVICONFIG_SUCCESS)
        << lastError();
    return api;
}

IviHandle createApi(const Store &store, const char *name, const char *type, IviInt32 major,
                    IviInt32 minor)
{
    // The version setters run after creation, so until they do, the entry is just as
    // createUnversionedApi leaves it.
    IviHandle api = createUnversionedApi(store, name, type);
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(
                  api, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, major),
              IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(
                  api, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, minor),
              IVICONFIG_SUCCESS);
    return api;
}

IviHandle moduleNamed(const Store &store, const char *name)
{
    IviHandle module = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, name, &module),
              IVICONFIG_SUCCESS)
        << lastError();
    return module;
}

IviHandle componentNamed(IviHandle collection, const char *name)
{
    IviHandle component = 0;
    EXPECT_EQ(IviConfig_GetDataComponentItemByName(collection, name, &component), IVICONFIG_SUCCESS)
        << lastError();
    return component;
}

namespace
{

template <typename Getter> std::string readWith(Getter getter, IviHandle item, IviInt32 property)
{
    // The buffer starts as 4096 zero bytes and is trimmed at the first NUL, so the result has the
    // text's length, not the buffer's; a value "drv" comes back as a 3-character string.
    std::string text(4096, '\0');
    IviStatus status = getter(item, property, static_cast<IviInt32>(text.size()), text.data());
    EXPECT_EQ(status, IVICONFIG_SUCCESS) << lastError();
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

} // namespace

std::string moduleText(IviHandle module, IviInt32 property)
{
    return readWith(IviConfig_GetSoftwareModulePropertyViString, module, property);
}

std::string componentText(IviHandle component, IviInt32 property)
{
    return readWith(IviConfig_GetDataComponentPropertyViString, component, property);
}

std::string apiText(IviHandle api, IviInt32 property)
{
    return readWith(IviConfig_GetPublishedAPIPropertyViString, api, property);
}
