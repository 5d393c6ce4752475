#pragma once
// The stage packs a start hands to the program: named on the command line, or lying next to the
// program.

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kdx {

// When two paths name the same pack: the canonical path (links, "." and ".." resolved) when it
// resolves, else the path as given, as text with invalid UTF-8 replaced. On Windows, where names
// do not regard letter case, the ASCII capitals are lowered; on Linux two names that differ only in
// case are two files and keep their case.
std::string pack_path_key(const std::filesystem::path& path);

struct StartPacks {
  std::vector<std::filesystem::path> argument_packs;  // in command-line order
  std::vector<std::filesystem::path> folder_packs;    // sorted by file name, case significant
};

// The packs of a start, each at most once (a pack named on the command line and lying in the
// program folder counts as a command-line pack). `command_line` holds the program's path first;
// an argument beginning with "-" is never a pack. Without a program folder there are no folder
// packs.
StartPacks collect_start_packs(std::span<const std::string> command_line,
                               const std::filesystem::path& program_folder);

// What a start queues: every argument pack, then every folder pack whose stage is not installed
// (a folder pack whose manifest cannot be read is queued, so its preview shows why).
std::vector<std::filesystem::path> start_queue(const StartPacks& packs, const std::set<std::string>& installed_ids);

}  // namespace kdx
