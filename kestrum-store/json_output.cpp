/*
 * Turns store values, Published API records and name paths into ordered JSON for the --json
 * output. Every text goes through jsonText on its way in, and the finished document is printed
 * once by printJson.
 */
#include "json_output.h"

#include "host_files.h"
#include "value_text.h"

#include "host/utf8_text.h"
#include "host/visible_text.h"

#include <cmath>
#include <cstdio>

Json jsonText(const std::string &text)
{
    // The host text is converted first, so the UTF-8 check below judges the text that the JSON
    // will actually carry.
    std::string utf8 = hostTextAsUtf8(text);
    if (isUtf8Text(utf8.data(), utf8.size()))
        return utf8;
    // Text that is still not UTF-8 is handed to visibleText rather than left for the library to
    // replace on dump.
    return visibleText(utf8);
}

Json jsonValue(const Value &value)
{
    switch (value.kind) {
    case ValueKind::text:
        return jsonText(value.text);
    case ValueKind::integer:
        return value.integer;
    case ValueKind::logical:
        return value.logical;
    case ValueKind::real:
        // JSON has no number for infinity or NaN, so only finite reals stay numbers; the rest fall
        // through to realText and become strings.
        if (std::isfinite(value.real))
            return value.real;
        return realText(value.real);
    case ValueKind::none:
        break;
    }
    // ValueKind::none, and any kind the switch does not list, gives JSON null.
    return nullptr;
}

Json jsonPublishedApi(const PublishedApi &api)
{
    return {{"name", jsonText(api.name)},
            {"type", jsonText(api.type)},
            {"majorVersion", api.major},
            {"minorVersion", api.minor}};
}

Json jsonPublishedApis(const std::vector<PublishedApi> &apis)
{
    Json list = Json::array();
    for (const PublishedApi &api : apis)
        list.push_back(jsonPublishedApi(api));
    return list;
}

Json jsonPath(const std::vector<std::string> &path)
{
    Json names = Json::array();
    for (const std::string &name : path)
        names.push_back(jsonText(name));
    return names;
}

void printJson(const Json &document)
{
    // Every text went through jsonText; should one not be UTF-8 after all, it is written with
    // U+FFFD in its place, never thrown.
    std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    std::fputs(text.c_str(), stdout);
}
