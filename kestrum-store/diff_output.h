// A StoreDiff written for people and for scripts.
#ifndef KESTRUM_STORE_DIFF_OUTPUT_H
#define KESTRUM_STORE_DIFF_OUTPUT_H

#include "json_output.h"
#include "store_diff.h"

#include <string>

// One line per difference, each indented by `indent`; changed modules and data components are
// followed by their changes, indented further.
std::string diffText(const StoreDiff &diff, const std::string &indent);

Json diffJson(const StoreDiff &diff);

#endif
