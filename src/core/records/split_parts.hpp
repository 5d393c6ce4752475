#pragma once

#include <string_view>
#include <vector>

namespace kdx {

// Every piece of `text` between occurrences of `separator`, in order, empty pieces included:
// a text without the separator is one piece, an empty text one empty piece. The pieces view
// `text`, which must outlive them.
std::vector<std::string_view> split_collect_parts(std::string_view text, char separator);

}  // namespace kdx
