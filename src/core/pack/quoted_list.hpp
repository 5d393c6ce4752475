#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kdx {

// A list of texts as messages show it: ["a", "b"], each text in double quotes with quotes,
// backslashes and control characters escaped; an empty list is [].
std::string quoted_list(std::span<const std::string> items);
std::string quoted_list(std::span<const std::string_view> items);

}  // namespace kdx
