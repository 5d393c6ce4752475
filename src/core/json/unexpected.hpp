#pragma once

#include <string>
#include <string_view>

namespace kdx {

// The parts of the reader's "invalid type: {}, expected {}" and "invalid value" messages that
// name what was found.
std::string unexpected_bool(bool value);                   // boolean `true`
std::string unexpected_integer(std::string_view digits);   // integer `5`
std::string unexpected_float(double value);                // floating point `1.0`
std::string unexpected_string(std::string_view text);      // string "text", escaped for display, a long one cut

}  // namespace kdx
