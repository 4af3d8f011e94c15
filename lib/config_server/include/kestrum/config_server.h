/*
 * The configuration server operations that kestrum calls.
 *
 * The tool reaches the IVI Configuration Store only through these C entry points of the
 * IviConfigServerCAPI library. On Windows they are the platform's library; elsewhere, and in
 * the tests, they are the project's own library of the same name (lib/config_server).
 *
 * Conventions:
 * - Every operation returns a 32-bit status: 0 for success, anything else for a failure whose
 *   text IviConfig_GetError returns.
 * - Handles of configurations, collections and items are opaque 32-bit values; 0 is no handle.
 * - Texts are zero-terminated 8-bit strings. A text read passes the size of the caller's buffer,
 *   terminating zero included.
 * - Collections are indexed from 1.
 */
#ifndef KESTRUM_CONFIG_SERVER_H
#define KESTRUM_CONFIG_SERVER_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(IVICONFIG_BUILDING_LIBRARY)
#define IVICONFIG_API __declspec(dllexport)
#else
#define IVICONFIG_API __declspec(dllimport)
#endif
/* A test build of the x86 library defines it as __cdecl, to stand for a library of the other
   calling convention. */
#if !defined(IVICONFIG_CALL)
#define IVICONFIG_CALL __stdcall
#endif
#else
#define IVICONFIG_API __attribute__((visibility("default")))
#define IVICONFIG_CALL
#endif

typedef int32_t IviStatus;
typedef uint32_t IviHandle;
typedef int32_t IviInt32;
typedef uint16_t IviBoolean;
typedef double IviReal64;

#define IVICONFIG_SUCCESS ((IviStatus)0)

/* Creating a Published API, or setting its version, when an equal one exists. */
#define IVICONFIG_ERROR_ALREADY_EXISTS ((IviStatus)0xBFFA1205)

/* Further failure statuses of the project's own library (docs/config-server-library.md). */
#define IVICONFIG_ERROR_INVALID_HANDLE ((IviStatus)0xBFFA1301)
#define IVICONFIG_ERROR_WRONG_HANDLE_KIND ((IviStatus)0xBFFA1302)
#define IVICONFIG_ERROR_NULL_POINTER ((IviStatus)0xBFFA1303)
#define IVICONFIG_ERROR_INDEX_OUT_OF_RANGE ((IviStatus)0xBFFA1304)
#define IVICONFIG_ERROR_NOT_FOUND ((IviStatus)0xBFFA1305)
#define IVICONFIG_ERROR_UNKNOWN_PROPERTY ((IviStatus)0xBFFA1306)
#define IVICONFIG_ERROR_TYPE_MISMATCH ((IviStatus)0xBFFA1307)
#define IVICONFIG_ERROR_VALUE_TOO_LONG ((IviStatus)0xBFFA1308)
#define IVICONFIG_ERROR_INVALID_ARGUMENT ((IviStatus)0xBFFA1309)
#define IVICONFIG_ERROR_DUPLICATE_NAME ((IviStatus)0xBFFA130A)
#define IVICONFIG_ERROR_IN_USE ((IviStatus)0xBFFA130B)
#define IVICONFIG_ERROR_OTHER_CONFIGURATION ((IviStatus)0xBFFA130C)
#define IVICONFIG_ERROR_NOT_IN_COLLECTION ((IviStatus)0xBFFA130D)
#define IVICONFIG_ERROR_READ_ONLY_PROPERTY ((IviStatus)0xBFFA130E)
#define IVICONFIG_ERROR_FILE_READ ((IviStatus)0xBFFA1310)
#define IVICONFIG_ERROR_FILE_WRITE ((IviStatus)0xBFFA1311)
#define IVICONFIG_ERROR_MALFORMED_XML ((IviStatus)0xBFFA1312)
#define IVICONFIG_ERROR_INVALID_STORE ((IviStatus)0xBFFA1313)
#define IVICONFIG_ERROR_TOO_DEEP ((IviStatus)0xBFFA1314)
#define IVICONFIG_ERROR_LOAD_FAILED ((IviStatus)0xBFFA1315)
#define IVICONFIG_ERROR_FILE_CHANGED ((IviStatus)0xBFFA1316)
#define IVICONFIG_ERROR_OUT_OF_MEMORY ((IviStatus)0xBFFA1317)
/* A save that replaced the file, whose replacement could not be made durable. */
#define IVICONFIG_ERROR_NOT_DURABLE ((IviStatus)0xBFFA1318)
/* A text that the process's ANSI code page cannot carry (Windows). */
#define IVICONFIG_ERROR_NOT_IN_CODE_PAGE ((IviStatus)0xBFFA1319)
#define IVICONFIG_ERROR_INJECTED ((IviStatus)0xBFFA13FF)

/* Published API properties. */
#define IVICONFIG_VAL_PUBLISHED_API_NAME 1
#define IVICONFIG_VAL_PUBLISHED_API_TYPE 2
#define IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION 3
#define IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION 4

/* Software module properties (all texts). */
#define IVICONFIG_VAL_CONFIG_COMPONENT_NAME 1
#define IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION 2
#define IVICONFIG_VAL_SW_MODULE_PREFIX 4
#define IVICONFIG_VAL_SW_MODULE_PROGID 5
#define IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS 6
#define IVICONFIG_VAL_SW_MODULE_PATH_32 7
#define IVICONFIG_VAL_SW_MODULE_PATH_64 8
#define IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME 9

/* Data component properties. */
#define IVICONFIG_VAL_DATA_COMPONENT_NAME 1
#define IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION 2
#define IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID 3
#define IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH 4
#define IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY 5
#define IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY 6
#define IVICONFIG_VAL_DATA_COMPONENT_TYPE 7
#define IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION 8
#define IVICONFIG_VAL_DATA_COMPONENT_VALUE 9

/* Type numbers of a new data component. */
#define IVICONFIG_VAL_TYPE_BOOLEAN 1
#define IVICONFIG_VAL_TYPE_INTEGER 2
#define IVICONFIG_VAL_TYPE_REAL 3
#define IVICONFIG_VAL_TYPE_STRING 4

#ifdef __cplusplus
extern "C" {
#endif

/* Configurations */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Initialize(IviHandle *config);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Deserialize(IviHandle config, const char *path);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Serialize(IviHandle config, const char *path);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Close(IviHandle config);

/* Collections */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStoreSoftwareModuleCollection(IviHandle config, IviHandle *collection);
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStorePublishedAPICollection(IviHandle config, IviHandle *collection);
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetSoftwareModulePublishedAPICollection(IviHandle softwareModule, IviHandle *collection);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetConfigComponentDataComponentCollection(
    IviHandle softwareModule, IviHandle *collection);
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetStructureDataComponentCollection(IviHandle structure, IviHandle *collection);

/* Items of a collection */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleCount(IviHandle collection,
                                                                        IviInt32 *count);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPICount(IviHandle collection,
                                                                      IviInt32 *count);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentCount(IviHandle collection,
                                                                       IviInt32 *count);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleItemByIndex(IviHandle collection,
                                                                              IviInt32 index,
                                                                              IviHandle *item);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIItemByIndex(IviHandle collection,
                                                                            IviInt32 index,
                                                                            IviHandle *item);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentItemByIndex(IviHandle collection,
                                                                             IviInt32 index,
                                                                             IviHandle *item);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModuleItemByName(IviHandle collection,
                                                                             const char *name,
                                                                             IviHandle *item);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentItemByName(IviHandle collection,
                                                                            const char *name,
                                                                            IviHandle *item);

/* Properties */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIPropertyViString(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 bufferSize, char *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetPublishedAPIPropertyViInt32(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetPublishedAPIPropertyViInt32(
    IviHandle publishedAPI, IviInt32 propertyId, IviInt32 value);

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetSoftwareModulePropertyViString(
    IviHandle softwareModule, IviInt32 propertyId, IviInt32 bufferSize, char *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetSoftwareModulePropertyViString(
    IviHandle softwareModule, IviInt32 propertyId, const char *value);

IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViString(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 bufferSize, char *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViInt32(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViBoolean(
    IviHandle dataComponent, IviInt32 propertyId, IviBoolean *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetDataComponentPropertyViReal64(
    IviHandle dataComponent, IviInt32 propertyId, IviReal64 *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViString(
    IviHandle dataComponent, IviInt32 propertyId, const char *value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViInt32(
    IviHandle dataComponent, IviInt32 propertyId, IviInt32 value);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViBoolean(
    IviHandle dataComponent, IviInt32 propertyId, IviBoolean value);
/* Not every station's library has it: the tool looks it up at run time instead of importing it
 * (optional_entry_points.h). */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViReal64(
    IviHandle dataComponent, IviInt32 propertyId, IviReal64 value);

/* Creation and removal */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreatePublishedAPI(IviHandle collection,
                                                                    const char *name,
                                                                    const char *type,
                                                                    IviHandle *publishedAPI);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateSoftwareModule(IviHandle collection,
                                                                      const char *name,
                                                                      IviHandle *softwareModule);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateDataComponent(IviHandle collection,
                                                                     IviInt32 type,
                                                                     const char *name,
                                                                     IviHandle *dataComponent);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateStructure(IviHandle collection,
                                                                 const char *name,
                                                                 IviInt32 firstComponentType,
                                                                 const char *firstComponentName,
                                                                 IviHandle *structure);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyPublishedAPI(IviHandle collection,
                                                                     IviHandle publishedAPI);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroySoftwareModule(IviHandle collection,
                                                                       IviHandle softwareModule);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyDataComponent(IviHandle collection,
                                                                      IviHandle dataComponent);

/* References */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_AddPublishedAPIReference(IviHandle referenceCollection, IviHandle publishedAPI);

/* Errors and handles */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetError(IviInt32 bufferSize, char *text);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DisposeHandle(IviHandle handle);

#ifdef __cplusplus
}

/* The one failure status that the tool tells apart. */
constexpr IviStatus alreadyExistsStatus = IVICONFIG_ERROR_ALREADY_EXISTS;
#endif

#endif
