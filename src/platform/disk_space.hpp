#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <tl/expected.hpp>

namespace kdx {

// The bytes available to this user on the volume that holds `path` (quotas and reserved blocks
// honoured). `path` must exist.
tl::expected<std::uint64_t, std::error_code> volume_available_bytes(const std::filesystem::path& path);

// Where the volume that holds `path` begins: the folder it is mounted on (a drive's root folder on
// Windows). `path` must exist.
tl::expected<std::filesystem::path, std::error_code> volume_root(const std::filesystem::path& path);

}  // namespace kdx
