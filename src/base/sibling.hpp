#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kdx {

// The one process-wide counter: starts at 1, each use takes the next value.
std::uint64_t next_stamp_counter();

// "<nanoseconds since 1970>_<counter>": distinct for every call within a process and across runs.
std::string unique_stamp();

// Sibling of `target` named "<file name>.kdx_tmp_<stamp>" ("file" when the name is missing or not UTF-8).
std::filesystem::path temp_sibling_path(const std::filesystem::path& target);
// Sibling of `target` named "<file name>.kdx_bak_<stamp>".
std::filesystem::path backup_sibling_path(const std::filesystem::path& target);

}  // namespace kdx
