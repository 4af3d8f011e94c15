/*
 * Gives the newly created module a reference to each Published API that its source module refers
 * to, as long as the master collection holds an equal entry. The reference collections of the
 * source module and of the new module are fetched into the caller's ReferenceCollections and left
 * open for it. For each index, one source reference is fetched, findPublishedAPI looks for its
 * equal in hTargetPapiCol, and a found entry is added to the new module's collection. A reference
 * with no match in the master is skipped without a report here.
 */
#include "driver/message_log.h"
#include "editing/import_steps.h"
#include "editing/published_api_search.h"

namespace
{

void addReference(Reporting &routine, SourceHandle hSmPapiCol, TargetHandle hTargetSmPapiCol,
                  TargetHandle hTargetPapiCol, IviInt32 i)
{
    IviHandle hSmPapi = 0;
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol, i+1, &hSmPapi)",
                 IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol.handle, i + 1, &hSmPapi));
    // Gives back a handle for this code to release, or 0. A found handle is released only after
    // the reference to it has been added.
    IviHandle foundInTarget = findPublishedAPI(hTargetPapiCol.handle, hSmPapi);
    if (foundInTarget != 0) {
        reportedCall(routine, flaggedAndTraced,
                     "IviConfig_AddPublishedAPIReference(hTargetSmPapiCol, foundInTarget)",
                     IviConfig_AddPublishedAPIReference(hTargetSmPapiCol.handle, foundInTarget));
        IviConfig_DisposeHandle(foundInTarget);
    }
    IviConfig_DisposeHandle(hSmPapi);
}

} // namespace

int32_t addPublishedAPIReferences(SourceHandle hSm, TargetHandle hTargetSm,
                                  TargetHandle hTargetPapiCol, ReferenceCollections &collections)
{
    Reporting routine;
    IviInt32 count = 0;
    logMessage("\n\n\nPublished API references:\n");
    // Cleared before the fetches, so the caller does not keep values left from an earlier call.
    collections.hSmPapiCol = 0;
    collections.hTargetSmPapiCol = 0;
    reportedCall(
        routine, flaggedAndTraced,
        "IviConfig_GetSoftwareModulePublishedAPICollection(hSm, &hSmPapiCol)",
        IviConfig_GetSoftwareModulePublishedAPICollection(hSm.handle, &collections.hSmPapiCol));
    reportedCall(routine, flaggedAndTraced,
                 "IviConfig_GetSoftwareModulePublishedAPICollection(hTargetSm, &hTargetSmPapiCol)",
                 IviConfig_GetSoftwareModulePublishedAPICollection(hTargetSm.handle,
                                                                   &collections.hTargetSmPapiCol));
    if (reportedCall(
            routine, flaggedAndTraced, "IviConfig_GetPublishedAPICount(hSmPapiCol, &count)",
            IviConfig_GetPublishedAPICount(collections.hSmPapiCol, &count)) != IVICONFIG_SUCCESS)
        count = 0;
    // The stored collection handles are wrapped as source and target sides for each item and are
    // not released here.
    for (IviInt32 i = 0; i < count; ++i)
        addReference(routine, SourceHandle{collections.hSmPapiCol},
                     TargetHandle{collections.hTargetSmPapiCol}, hTargetPapiCol, i);
    return routine.failed;
}
