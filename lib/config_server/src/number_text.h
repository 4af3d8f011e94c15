// The text forms of numbers and booleans in a store file.
//
// Integers are plain decimal int32; reals are in the shortest form that reads back to the same
// double; booleans are "true" and "false". Reading is strict: no blanks, no '+', nothing after.
#ifndef KESTRUM_CONFIG_SERVER_NUMBER_TEXT_H
#define KESTRUM_CONFIG_SERVER_NUMBER_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace config_server
{

bool parseInt32(std::string_view text, std::int32_t &value);
bool parseReal64(std::string_view text, double &value);
bool parseBoolean(std::string_view text, bool &value);

std::string formatInt32(std::int32_t value);
std::string formatReal64(double value);
const char *formatBoolean(bool value);

} // namespace config_server

#endif
