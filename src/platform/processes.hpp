#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kdx {

// The process table a scan reads by default ("/proc" on Linux; none on Windows, which asks the
// system itself). Tests pass a fake tree instead.
std::filesystem::path default_process_root();

// The index of the first of `exe_names` that names the program of a running process other than this
// one. A program matches when the base name of its path (split at '/' and '\') equals the name,
// ASCII case ignored. Processes that cannot be read are passed over.
// On Windows the game is found by its window instead: 0 when a top-level window of the class
// "UnrealWindow" has a title for which is_game_window_title holds.
std::optional<std::size_t> find_running_program(std::span<const std::string_view> exe_names,
                                                const std::filesystem::path& process_root);

// The index of the first of `files` (in their order) that a process other than this one holds open.
// Files that cannot be examined, and processes whose open files cannot be listed, are passed over.
// On Windows a file counts as held when opening it for reading without any sharing fails with a
// sharing violation; any other failure passes it over.
std::optional<std::size_t> find_file_held_open(std::span<const std::filesystem::path> files,
                                               const std::filesystem::path& process_root);

// Whether a window title (as text) is the running game's: trimmed of white space and with ASCII
// letters lower-cased, it begins with "assetto corsa rally". A title that only holds these words
// further on, or stops short of them, is not.
bool is_game_window_title(std::string_view title);

}  // namespace kdx
