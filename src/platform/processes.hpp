#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kdx {

// The process table a scan reads by default ("/proc" on Linux). Tests pass a fake tree instead.
std::filesystem::path default_process_root();

// The index of the first of `exe_names` that names the program of a running process other than this
// one. A program matches when the base name of its path (split at '/' and '\') equals the name,
// ASCII case ignored. Processes that cannot be read are passed over.
std::optional<std::size_t> find_running_program(std::span<const std::string_view> exe_names,
                                                const std::filesystem::path& process_root);

// The index of the first of `files` (in their order) that a process other than this one holds open.
// Files that cannot be examined, and processes whose open files cannot be listed, are passed over.
std::optional<std::size_t> find_file_held_open(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& process_root);

}  // namespace kdx
