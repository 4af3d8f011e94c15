#include "station_facts.h"

// Off Windows there are no code pages and no registry views to report.
StationFacts inspectStation()
{
    return {};
}
