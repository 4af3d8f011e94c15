// How a store file is read and written with pugixml.
//
// Comments, processing instructions and the declaration are kept; attribute values keep their
// blanks, tabs and line breaks as they are; a document type declaration is parsed only so that
// the file can be refused (no entity is ever expanded, none ever fetched).
#ifndef KESTRUM_CONFIG_SERVER_STORE_XML_H
#define KESTRUM_CONFIG_SERVER_STORE_XML_H

#include <pugixml.hpp>

namespace config_server
{

inline constexpr unsigned int storeParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_comments |
    pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;

inline constexpr unsigned int storeFormatOptions = pugi::format_indent;

inline constexpr const char *storeIndent = "  ";

} // namespace config_server

#endif
