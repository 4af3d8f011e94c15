/*
 * The one table of library entry points that the store code calls.
 */
#include "store/entry_points.h"

ConfigServer server;
