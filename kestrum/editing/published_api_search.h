#ifndef KESTRUM_PUBLISHED_API_SEARCH_H
#define KESTRUM_PUBLISHED_API_SEARCH_H

#include "config_server/config_server.h"

// Returns the first entry of searchHere, in index order, equal to searchWhat in name, type,
// major and minor version (texts byte for byte), or 0 when there is none. The caller releases
// the returned handle. Failed reads are reported but never recorded; an entry whose values
// could not all be read matches nothing.
IviHandle findPublishedAPI(IviHandle searchHere, IviHandle searchWhat);

#endif
