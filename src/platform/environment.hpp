#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kdx {

// Looks up one environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// One variable of this process's environment as bytes; none when it is not set. On Windows the
// UTF-16 value comes as UTF-8, and a value that is not valid Unicode comes as bytes that are not
// valid UTF-8 (the form of path_to_utf8), so callers check it the same way on both systems.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace kdx
