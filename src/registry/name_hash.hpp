#pragma once

#include <cstdint>
#include <string_view>

namespace kdx {

// The name hash that a Zen package's name map stores for a name: CityHash64 of the ASCII
// lower-cased bytes for a pure-ASCII name, else of the Unicode lower-cased UTF-16LE form.
std::uint64_t hash_fname(std::string_view text);

// CityHash64 of the Unicode lower-cased text in UTF-16LE form (no terminator, no byte-order mark).
std::uint64_t hash_lower_utf16(std::string_view text);

// The id of a package, such as /Game/Data/Database/Main/Common/DT_Levels (case does not matter).
inline std::uint64_t compute_package_id(std::string_view package_name) { return hash_lower_utf16(package_name); }

}  // namespace kdx
