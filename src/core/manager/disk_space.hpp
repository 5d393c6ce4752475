#pragma once

#include <cstdint>
#include <filesystem>

#include "core/error.hpp"

namespace kdx {

// The bytes available to this user on the volume that would hold `path`: a path that does not exist
// yet (a ~mods folder before the first install) is measured at its nearest existing ancestor.
CoreResult<std::uint64_t> free_disk_space(const std::filesystem::path& path);

// Where the volume that would hold `path` begins (its mount point; a drive's root folder on
// Windows), measured like free_disk_space.
CoreResult<std::filesystem::path> disk_volume_root(const std::filesystem::path& path);

}  // namespace kdx
