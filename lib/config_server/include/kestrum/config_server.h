/*
 * IviConfigServerCAPI: the C interface of the configuration server library, which reads and edits
 * an IVI configuration store, the XML file that records a station's software modules (drivers),
 * the Published APIs they implement and their configuration data.
 *
 * A program that links the library (or binds it at run time) calls only these entry points. On
 * Windows a station's own library of the same name provides them; the library built here
 * provides them everywhere else. docs/config-server-library.md is the whole manual; each
 * declaration below says what the call does, what it hands back and what it answers.
 *
 * Conventions, for every call:
 * - It returns a 32-bit status: IVICONFIG_SUCCESS (0), or a failure whose one-line text
 *   IviConfig_GetError then gives ("IviConfig_Deserialize: cannot open 'x.xml': ...").
 * - Handles of configurations, collections and items are opaque 32-bit numbers, never 0 and never
 *   handed out twice. Each out handle is the caller's: release it with IviConfig_DisposeHandle
 *   (a configuration with IviConfig_Close). A handle dies with its item (destroyed), its
 *   configuration (closed) or the content it was read from (a later load); a dead handle answers
 *   IVICONFIG_ERROR_INVALID_HANDLE. On a failure no out handle is written.
 * - Texts are zero-terminated: UTF-8 on POSIX, the process's ANSI code page on Windows. A read
 *   passes the size of the caller's buffer, its terminating zero included; a text that does not
 *   fit answers IVICONFIG_ERROR_VALUE_TOO_LONG with a zero-terminated prefix in the buffer.
 * - Collections are indexed from 1 and keep their order; look-ups by name are exact.
 * - One thread at a time may call the library; handles and the last error are process-wide.
 * - No exception and no signal leaves a call: running out of memory is
 *   IVICONFIG_ERROR_OUT_OF_MEMORY, with the call's partial work undone.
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

/* Further failure statuses of this library; the manual's table says when each is answered. */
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

/* Published API properties: name and type (texts, given at creation), major and minor version
 * (int32, 0 until set). */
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

/* Data component properties: help context id (int32), read-only and used in session (booleans),
 * type (text, read-only: "Boolean", "Integer", "Real", "String" or "Structure"), value (of the
 * component's type), the others texts. */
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

/* Makes a new configuration holding an empty store; *config is the caller's until
 * IviConfig_Close. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Initialize(IviHandle *config);
/* Loads the store file at path into config, all or nothing: the file is read whole, checked as
 * XML and against every rule of the store format, and only then replaces the content (and kills
 * the handles of the old content but those of config and of its two store collections). A
 * refused file leaves the content as it was and answers IVICONFIG_ERROR_FILE_READ,
 * IVICONFIG_ERROR_MALFORMED_XML, IVICONFIG_ERROR_INVALID_STORE or IVICONFIG_ERROR_TOO_DEEP, the
 * text naming the file and, where there is one, the line and column; config then refuses to be
 * saved until a load succeeds. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Deserialize(IviHandle config, const char *path);
/* Writes config's store to path, atomically: a temporary file beside it, flushed, then renamed
 * over it, keeping the old file's permissions. Refuses (IVICONFIG_ERROR_FILE_CHANGED) to replace a
 * file that another program changed since config loaded or saved it, or while the save ran, and
 * IVICONFIG_ERROR_LOAD_FAILED after a failed load. On any failure the file stays as it was, but
 * for IVICONFIG_ERROR_NOT_DURABLE: the file holds the new content, whose folder could not be
 * flushed to disk. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Serialize(IviHandle config, const char *path);
/* Closes config and kills every handle of it. 0 answers 0. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_Close(IviHandle config);

/* Collections: each call hands out a new handle of the collection, the caller's to dispose. */

/* The store's software modules, and its Published APIs. */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStoreSoftwareModuleCollection(IviHandle config, IviHandle *collection);
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetConfigStorePublishedAPICollection(IviHandle config, IviHandle *collection);
/* A module's Published API references: its items are the store's Published APIs it refers to. */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetSoftwareModulePublishedAPICollection(IviHandle softwareModule, IviHandle *collection);
/* A module's own data components (level 1). */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetConfigComponentDataComponentCollection(
    IviHandle softwareModule, IviHandle *collection);
/* The components inside a data component of type "Structure" (any other type:
 * IVICONFIG_ERROR_TYPE_MISMATCH). */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_GetStructureDataComponentCollection(IviHandle structure, IviHandle *collection);

/* Items of a collection: the count, and a new handle of an item by its index (1 to count, else
 * IVICONFIG_ERROR_INDEX_OUT_OF_RANGE) or by its exact name (none: IVICONFIG_ERROR_NOT_FOUND). */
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

/* Properties, by the ids above. A getter or setter of another kind than the property's answers
 * IVICONFIG_ERROR_TYPE_MISMATCH, an id the item lacks IVICONFIG_ERROR_UNKNOWN_PROPERTY. A text
 * set must be one XML can carry (else IVICONFIG_ERROR_INVALID_ARGUMENT); a name must not be
 * empty, and stays unique in its collection (IVICONFIG_ERROR_DUPLICATE_NAME). */

/* A Published API's version: setting it answers IVICONFIG_ERROR_ALREADY_EXISTS, and changes
 * nothing, when the entry would become equal (name, type, major, minor) to another complete one. */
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

/* A data component's value is read and set as its type says: ViString for "String", ViInt32
 * for "Integer", ViBoolean for "Boolean", ViReal64 for "Real"; a boolean set to any non-zero
 * value stores true. */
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
/* Not every station's library has it: a program that must run on any station looks it up at run
 * time rather than import it. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_SetDataComponentPropertyViReal64(
    IviHandle dataComponent, IviInt32 propertyId, IviReal64 value);

/* Creation and removal. A new item goes to the end of its collection, and its new handle is the
 * caller's. */

/* A new Published API of that name and type, without version numbers: it equals no other entry
 * until both are set. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreatePublishedAPI(IviHandle collection,
                                                                    const char *name,
                                                                    const char *type,
                                                                    IviHandle *publishedAPI);
/* A new software module with empty texts and empty collections. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateSoftwareModule(IviHandle collection,
                                                                      const char *name,
                                                                      IviHandle *softwareModule);
/* A new data component of a type number above (1 to 4), with the value "", 0, false or 0.0. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateDataComponent(IviHandle collection,
                                                                     IviInt32 type,
                                                                     const char *name,
                                                                     IviHandle *dataComponent);
/* A new component of type "Structure" holding its first component; nothing is made below level
 * 256 (IVICONFIG_ERROR_TOO_DEEP). */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_CreateStructure(IviHandle collection,
                                                                 const char *name,
                                                                 IviInt32 firstComponentType,
                                                                 const char *firstComponentName,
                                                                 IviHandle *structure);
/* Removes the item from the collection given (another: IVICONFIG_ERROR_NOT_IN_COLLECTION) and
 * kills every handle to it and to what it holds. On a module's reference collection it removes the
 * reference only; a Published API of the store that a module refers to stays
 * (IVICONFIG_ERROR_IN_USE). The caller still disposes the item's handle. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyPublishedAPI(IviHandle collection,
                                                                     IviHandle publishedAPI);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroySoftwareModule(IviHandle collection,
                                                                       IviHandle softwareModule);
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DestroyDataComponent(IviHandle collection,
                                                                      IviHandle dataComponent);

/* References: makes the module refer to a Published API of the same configuration (another's:
 * IVICONFIG_ERROR_OTHER_CONFIGURATION); a reference made twice is kept once. */
IVICONFIG_API IviStatus IVICONFIG_CALL
IviConfig_AddPublishedAPIReference(IviHandle referenceCollection, IviHandle publishedAPI);

/* Errors and handles */

/* The text of the last failure, one line of at most 254 bytes ("" before any); a success leaves
 * it in place, and reading it never changes it. */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_GetError(IviInt32 bufferSize, char *text);
/* Releases a handle; its item stays. 0 answers 0, a configuration
 * IVICONFIG_ERROR_WRONG_HANDLE_KIND (close it instead). */
IVICONFIG_API IviStatus IVICONFIG_CALL IviConfig_DisposeHandle(IviHandle handle);

#ifdef __cplusplus
}
#endif

#endif
