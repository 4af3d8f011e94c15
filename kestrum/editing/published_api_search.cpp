/*
 * Searches a Published API collection in index order for an entry equal to a given one. For each
 * index, findPublishedAPI fetches the candidate. matches then reads the name, type and both
 * versions of the wanted entry and of the candidate through readIdentity, and sameIdentity
 * compares them. The first match is returned still open, and every other fetched candidate handle
 * is released. All calls report through one local Reporting with the traced and reportOnly modes,
 * and the result carries only found or 0.
 */
#include "editing/published_api_search.h"

#include "driver/message_log.h"
#include "editing/import_steps.h"

#include <cstring>

namespace
{

// Starts empty and 0. readIdentity's return value, not these fields, decides whether a partly read
// entry may match.
struct PublishedAPIIdentity {
    char name[textBufferSize] = {};
    char type[textBufferSize] = {};
    IviInt32 major = 0;
    IviInt32 minor = 0;
};

// The call texts of the four reads, for the entry searched for and for the candidate.
struct IdentityReadTexts {
    const char *name;
    const char *type;
    const char *major;
    const char *minor;
};

// Kept apart from candidateTexts so that a report shows whether a failed read belonged to the
// entry searched for or to the candidate.
const IdentityReadTexts searchWhatTexts = {
    "IviConfig_GetPublishedAPIPropertyViString(searchWhat, IVICONFIG_VAL_PUBLISHED_API_NAME, "
    "sizeof(name1)-1, name1)",
    "IviConfig_GetPublishedAPIPropertyViString(searchWhat, IVICONFIG_VAL_PUBLISHED_API_TYPE, "
    "sizeof(type1)-1, type1)",
    "IviConfig_GetPublishedAPIPropertyViInt32(searchWhat, "
    "IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, &major1)",
    "IviConfig_GetPublishedAPIPropertyViInt32(searchWhat, "
    "IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, &minor1)",
};

const IdentityReadTexts candidateTexts = {
    "IviConfig_GetPublishedAPIPropertyViString(h, IVICONFIG_VAL_PUBLISHED_API_NAME, "
    "sizeof(name2)-1, name2)",
    "IviConfig_GetPublishedAPIPropertyViString(h, IVICONFIG_VAL_PUBLISHED_API_TYPE, "
    "sizeof(type2)-1, type2)",
    "IviConfig_GetPublishedAPIPropertyViInt32(h, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION, "
    "&major2)",
    "IviConfig_GetPublishedAPIPropertyViInt32(h, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION, "
    "&minor2)",
};

// Reads all four values; false when any of them could not be read.
bool readIdentity(Reporting &search, IviHandle api, const IdentityReadTexts &texts,
                  PublishedAPIIdentity &identity)
{
    bool complete = true;
    // &= evaluates every read even after one has failed, so all four are attempted and reported.
    complete &= reportedCall(search, reportOnly, texts.name,
                             IviConfig_GetPublishedAPIPropertyViString(
                                 api, IVICONFIG_VAL_PUBLISHED_API_NAME, sizeof(identity.name) - 1,
                                 identity.name)) == IVICONFIG_SUCCESS;
    complete &= reportedCall(search, reportOnly, texts.type,
                             IviConfig_GetPublishedAPIPropertyViString(
                                 api, IVICONFIG_VAL_PUBLISHED_API_TYPE, sizeof(identity.type) - 1,
                                 identity.type)) == IVICONFIG_SUCCESS;
    complete &= reportedCall(search, reportOnly, texts.major,
                             IviConfig_GetPublishedAPIPropertyViInt32(
                                 api, IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION,
                                 &identity.major)) == IVICONFIG_SUCCESS;
    complete &= reportedCall(search, reportOnly, texts.minor,
                             IviConfig_GetPublishedAPIPropertyViInt32(
                                 api, IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION,
                                 &identity.minor)) == IVICONFIG_SUCCESS;
    return complete;
}

bool sameIdentity(const PublishedAPIIdentity &a, const PublishedAPIIdentity &b)
{
    // Texts compare byte for byte: "Dmm" and "dmm" differ, and so do versions 1.0 and 1.1 when the
    // texts are equal.
    return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.type, b.type) == 0 &&
           a.major == b.major && a.minor == b.minor;
}

// Whether the candidate h equals searchWhat; the values of both are read for every candidate.
bool matches(Reporting &search, IviHandle searchWhat, IviHandle h)
{
    PublishedAPIIdentity wanted;
    PublishedAPIIdentity candidate;
    // Both reads run before the &&, so the candidate is read and reported even when the wanted
    // entry could not be read.
    bool wantedRead = readIdentity(search, searchWhat, searchWhatTexts, wanted);
    bool candidateRead = readIdentity(search, h, candidateTexts, candidate);
    return wantedRead && candidateRead && sameIdentity(wanted, candidate);
}

} // namespace

IviHandle findPublishedAPI(IviHandle searchHere, IviHandle searchWhat)
{
    Reporting search;
    IviInt32 count = 0;
    // A failed count read ends the search at once with 0.
    if (reportedCall(search, traced, "IviConfig_GetPublishedAPICount(searchHere, &count)",
                     IviConfig_GetPublishedAPICount(searchHere, &count)) != IVICONFIG_SUCCESS)
        return 0;
    for (IviInt32 i = 0; i < count; ++i) {
        IviHandle h = 0;
        // An item that cannot be fetched is skipped, and the search goes on with the next index.
        if (reportedCall(
                search, traced, "IviConfig_GetPublishedAPIItemByIndex(searchHere, i+1, &h)",
                IviConfig_GetPublishedAPIItemByIndex(searchHere, i + 1, &h)) != IVICONFIG_SUCCESS)
            continue;
        // The matching handle is returned open; the caller releases it.
        if (matches(search, searchWhat, h))
            return h;
        IviConfig_DisposeHandle(h);
    }
    return 0;
}
