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

// Whether `sibling` is named as temp_sibling_path / backup_sibling_path name one for `target`:
// in the target's folder, "<target's name>.kdx_tmp_<digits>_<digits>" (".kdx_bak_" for a backup).
bool is_temp_sibling_of(const std::filesystem::path& sibling, const std::filesystem::path& target);
bool is_backup_sibling_of(const std::filesystem::path& sibling, const std::filesystem::path& target);

}  // namespace kdx
