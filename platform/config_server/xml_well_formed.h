// The first look at a store file's bytes: are they a well-formed XML 1.0 document that a store
// may be? expat, a strict parser, judges the bytes before pugixml builds its tree of them, since
// pugixml accepts much that XML does not (text after the root element, undefined entities, "--"
// in comments, a bare '<' in an attribute value, ...) and would change it on the next save.
//
// Beyond well-formedness it refuses, as it reads:
// - a document type declaration, before its internal subset is read (no entity is expanded);
// - a root element other than the store's, before the rest of the file is read;
// - a declared encoding other than UTF-8: the file is read, and saved, as UTF-8;
// - elements nested deeper than maxElementDepth, known to the store or not, so that no later
//   step (pugixml's tree, its destruction, the save's indentation) grows with a file's depth.
#ifndef KESTRUM_CONFIG_SERVER_XML_WELL_FORMED_H
#define KESTRUM_CONFIG_SERVER_XML_WELL_FORMED_H

#include "load_failure.h"

#include <string_view>

namespace config_server
{

// The root element is level 1, a module's own data components are level 4, so the deepest
// component (level 256) may still hold unknown content some levels deep.
inline constexpr int maxElementDepth = 300;

// Sets failure (status, cause and byte offset) and answers false when the bytes do not pass.
bool checkWellFormed(std::string_view bytes, LoadFailure &failure);

} // namespace config_server

#endif
