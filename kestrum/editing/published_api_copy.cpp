/*
 * Copies up to 16 Published APIs from a source collection into the master's collection. For each
 * index, copyPublishedAPI fetches the source entry, reads its name, type, major and minor version,
 * and logs them. createPublishedAPI then creates an entry of that name and type in the master and
 * sets both versions. An already-exists status, from the creation or from either version set,
 * means the master holds an equal entry: it is not reported, a newly created entry is destroyed
 * again, and nothing-to-do is logged. Other failures are reported through one Reporting, whose
 * failed value copyPublishedAPIs returns.
 */
#include "driver/message_log.h"
#include "editing/import_steps.h"

namespace
{

// Upper bound on the entries copied; copyPublishedAPIs clamps the count to it and logs a warning.
const IviInt32 publishedAPILimit = 16;

// The identity of one source Published API; empty or 0 where a read failed.
struct PublishedAPIValues {
    char value[textBufferSize] = {};
    char value2[textBufferSize] = {};
    IviInt32 major = 0;
    IviInt32 minor = 0;
};

// One text of the source entry; empty where the read failed.
void readApiText(Reporting &routine, const char *callText, IviHandle hPapi, IviInt32 id,
                 char (&text)[textBufferSize])
{
    // The size passed is one less than the array: sizeof(text) - 1 = 255 for a textBufferSize of
    // 256.
    if (reportedCall(routine, flagged, callText,
                     IviConfig_GetPublishedAPIPropertyViString(hPapi, id, sizeof(text) - 1,
                                                               text)) != IVICONFIG_SUCCESS)
        text[0] = '\0';
}

// One version number of the source entry; 0 where the read failed.
void readApiVersion(Reporting &routine, const char *callText, IviHandle hPapi, IviInt32 id,
                    IviInt32 &version)
{
    if (reportedCall(routine, flagged, callText,
                     IviConfig_GetPublishedAPIPropertyViInt32(hPapi, id, &version)) !=
        IVICONFIG_SUCCESS)
        version = 0;
}

void readPublishedAPI(Reporting &routine, IviHandle hPapi, PublishedAPIValues &api)
{
    readApiText(routine,
                "IviConfig_GetPublishedAPIPropertyViString(hPapi, "
                "IVICONFIG_VAL_PUBLISHED_API_NAME, sizeof(value)-1, value)",
                hPapi, IVICONFIG_VAL_PUBLISHED_API_NAME, api.value);
    readApiText(routine,
                "IviConfig_GetPublishedAPIPropertyViString(hPapi, "
                "IVICONFIG_VAL_PUBLISHED_API_TYPE, sizeof(value2)-1, value2)",
                hPapi, IVICONFIG_VAL_PUBLISHED_API_TYPE, api.value2);
    readApiVersion(routine,
                   "IviConfig_GetPublishedAPIPropertyViInt32(hPapi, "
                   "IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, &major)",
                   hPapi, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, api.major);
    readApiVersion(routine,
                   "IviConfig_GetPublishedAPIPropertyViInt32(hPapi, "
                   "IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, &minor)",
                   hPapi, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, api.minor);
}

// Removes the entry whose version made it equal to one the master already held.
void destroyDuplicate(Reporting &routine, IviHandle hTargetPapiCol, IviHandle &hTargetPapi)
{
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_DestroyPublishedAPI(hTargetPapiCol, hTargetPapi)",
                 IviConfig_DestroyPublishedAPI(hTargetPapiCol, hTargetPapi));
    IviConfig_DisposeHandle(hTargetPapi);
    // Zeroed so that the dispose of hTargetPapi in copyPublishedAPI does not receive this handle a
    // second time.
    hTargetPapi = 0;
}

// Sets one version number of the new entry; false when that made it equal to one the master
// already held, which is not reported.
bool setVersion(Reporting &routine, const char *callText, IviHandle hTargetPapi, IviInt32 id,
                IviInt32 version)
{
    IviStatus status = IviConfig_SetPublishedAPIPropertyViInt32(hTargetPapi, id, version);
    // Checked before reportedCall, so an expected duplicate neither reaches the report nor flags
    // the routine.
    if (status == alreadyExistsStatus)
        return false;
    reportedCall(routine, flagged, callText, status);
    return true;
}

// Sets both version numbers of the new entry; false when the master already held its equal.
bool setVersions(Reporting &routine, IviHandle hTargetPapi, const PublishedAPIValues &api)
{
    // The && stops after a duplicate found while setting major, so minor is then never set and the
    // entry is destroyed anyway.
    return setVersion(routine,
                      "IviConfig_SetPublishedAPIPropertyViInt32(hTargetPapi, "
                      "IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, major)",
                      hTargetPapi, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, api.major) &&
           setVersion(routine,
                      "IviConfig_SetPublishedAPIPropertyViInt32(hTargetPapi, "
                      "IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, minor)",
                      hTargetPapi, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, api.minor);
}

// Creates the entry in the master; false when the master already holds it.
bool createPublishedAPI(Reporting &routine, IviHandle hTargetPapiCol, IviHandle &hTargetPapi,
                        const PublishedAPIValues &api)
{
    IviStatus status =
        IviConfig_CreatePublishedAPI(hTargetPapiCol, api.value, api.value2, &hTargetPapi);
    // An entry of this name and type already in the master is left untouched, and nothing is
    // reported.
    if (status == alreadyExistsStatus)
        return false;
    reportedCall(routine, flagged,
                 "IviConfig_CreatePublishedAPI(hTargetPapiCol, value, value2, &hTargetPapi)",
                 status);
    // Creation failed for some other reason and left no handle. There is nothing to set, and
    // returning true keeps the already-exists line out of the log; the failure was reported just
    // above.
    if (hTargetPapi == 0)
        return true;
    // If either version set returns the exists status, the new entry now equals one the master
    // already held, so it is removed and the caller logs nothing to do.
    if (!setVersions(routine, hTargetPapi, api)) {
        destroyDuplicate(routine, hTargetPapiCol, hTargetPapi);
        return false;
    }
    return true;
}

void copyPublishedAPI(Reporting &routine, SourceHandle hPapiCol, TargetHandle hTargetPapiCol,
                      IviInt32 i)
{
    IviHandle hTargetPapi = 0;
    IviHandle hPapi = 0;
    PublishedAPIValues api;
    // Source items are requested as i + 1, so i = 0 fetches item 1 and the loop covers items 1
    // through count.
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetPublishedAPIItemByIndex(hPapiCol, i+1, &hPapi)",
                 IviConfig_GetPublishedAPIItemByIndex(hPapiCol.handle, i + 1, &hPapi));
    readPublishedAPI(routine, hPapi, api);
    logMessage("- Name: %s\n", api.value);
    logMessage("- Type: %s\n", api.value2);
    logMessage("- Version: %d.%d\n", api.major, api.minor);
    if (!createPublishedAPI(routine, hTargetPapiCol.handle, hTargetPapi, api))
        logMessage("  The Published API already exists, nothing to do (disregard error above).\n");
    // Both handles are released for every index, whether or not an entry was created.
    IviConfig_DisposeHandle(hTargetPapi);
    IviConfig_DisposeHandle(hPapi);
}

} // namespace

int32_t copyPublishedAPIs(SourceHandle hPapiCol, TargetHandle hTargetPapiCol)
{
    Reporting routine;
    IviInt32 count = 0;
    logMessage("\n\n\nPublished APIs:\n");
    // A failed count read leaves count at 0, so no entry is copied; the failure is still flagged.
    if (reportedCall(routine, flaggedAndTraced, "IviConfig_GetPublishedAPICount(hPapiCol, &count)",
                     IviConfig_GetPublishedAPICount(hPapiCol.handle, &count)) != IVICONFIG_SUCCESS)
        count = 0;
    // Example: a source with 20 entries has only items 1 to 16 copied, and the warning is logged
    // once.
    if (count > publishedAPILimit) {
        count = publishedAPILimit;
        logMessage("Warning! Number of Published APIs limited to %d.\n", publishedAPILimit);
    }
    for (IviInt32 i = 0; i < count; ++i)
        copyPublishedAPI(routine, hPapiCol, hTargetPapiCol, i);
    return routine.failed;
}
