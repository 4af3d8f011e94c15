// The --json output: one JSON document on standard output, built with nlohmann's JSON library,
// which escapes every text itself. Store texts are UTF-8 in the document (on Windows the
// library's texts, in the ANSI code page, are converted). A text that is not UTF-8 (a file name
// or a store text holding a stray byte) is given as the text output shows it, each such byte as
// "\xff", rather than with a character in its place that would lose which byte it was. A real that
// JSON cannot write as a number (infinite, not a number) is written as its text: "inf", "-inf",
// "nan".
#ifndef KESTRUM_STORE_JSON_OUTPUT_H
#define KESTRUM_STORE_JSON_OUTPUT_H

#include "store_content.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

Json jsonText(const std::string &text);
Json jsonValue(const Value &value);
Json jsonPublishedApi(const PublishedApi &api);
Json jsonPublishedApis(const std::vector<PublishedApi> &apis);
Json jsonPath(const std::vector<std::string> &path);

void printJson(const Json &document);

#endif
