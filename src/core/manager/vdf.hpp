#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kdx {

using VdfPair = std::pair<std::string, std::string>;

// The (key, value) pairs of a Valve KeyValues text in text order: every line that holds exactly two
// quoted strings gives one pair. Nesting is not tracked and text outside quotes is ignored. Inside a
// string a backslash takes the next character literally; a string left open ends with its line.
std::vector<VdfPair> read_vdf_pairs(std::string_view text);

}  // namespace kdx
