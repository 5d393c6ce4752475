#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "registry/error.hpp"

namespace kdx {

// One file of a stage container's directory index: its path below the mount point, pieces joined
// with "/", and the TOC entry it names (as stored).
struct StageUtocFile {
  std::string path;
  std::uint32_t toc_index = 0;
  bool operator==(const StageUtocFile&) const = default;
};

struct StageDirectoryIndex {
  std::string mount_point;
  std::vector<StageUtocFile> files;  // in walk order
};

// Limits of a stage container's directory index.
inline constexpr std::uint32_t MAX_STAGE_DIRECTORIES = 500000;
inline constexpr std::uint32_t MAX_STAGE_FILES = 2000000;
inline constexpr std::uint32_t MAX_STAGE_STRINGS = 2000000;
inline constexpr std::size_t MAX_STAGE_DIRECTORY_DEPTH = 64;
// A hostile index can share names and file chains between directories; these keep the paths it
// spells bounded whatever the sharing.
inline constexpr std::size_t MAX_STAGE_PATH_BYTES = 1024;
inline constexpr std::size_t MAX_STAGE_TOTAL_PATH_BYTES = 64 * 1024 * 1024;

// Reads one FString of the directory index at `pos` (narrow UTF-8 or wide UTF-16LE), advancing it.
RegistryResult<std::string> read_dir_index_fstring(std::span<const std::uint8_t> bytes, std::size_t& pos);

// Parses a directory index defensively and walks its tree without recursion, with a depth limit
// and cycle detection; every file path it reaches, in walk order.
RegistryResult<StageDirectoryIndex> validate_directory_index(std::span<const std::uint8_t> bytes);

}  // namespace kdx
