#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records/manifest.hpp"
#include "registry/iostore.hpp"

namespace kdx {

inline constexpr std::size_t MAX_MEDIA_IMAGES = 3;
inline constexpr std::uint64_t MENU_CARD_LIMIT = 1048576;
inline constexpr std::uint64_t MENU_ART_APPROVAL_LIMIT = 262144;
inline constexpr std::uint64_t CONTACT_SHEET_LIMIT = 10485760;
inline constexpr std::uint64_t MEDIA_IMAGE_LIMIT = 10485760;
inline constexpr std::uint64_t PAK_LIMIT = 65536;
inline constexpr std::uint64_t UTOC_LIMIT = kMaxUtocBytes;

// Every value rule of a read manifest, in order; the first failure only.
CoreResult<void> validate_manifest(const StageManifest& manifest);

// SHA-256 over one "sha256  size  path\n" line per file, in byte order of the paths.
std::string compute_build_id(std::span<const ManifestFileEntry> files);

// The stage's .pak, .utoc and .ucas must sit directly under stage/ with one allowed stem; returns it.
CoreResult<std::string> check_stage_triplet(std::string_view rally_id, std::string_view stage_id,
                                            std::span<const std::string> payload_paths);

// "zz_kdx_<rally>_<stage>_P", and for the maker's legacy stage also its old stem.
std::vector<std::string> allowed_stage_stems(std::string_view rally_id, std::string_view stage_id);

// `value` must be 64 characters of 0-9 and a-f.
CoreResult<void> check_sha256_hex(std::string_view name, std::string_view value);

// True for U+0000-U+001F other than line feed, and for U+007F-U+009F.
bool has_control_chars(std::string_view text);

}  // namespace kdx
