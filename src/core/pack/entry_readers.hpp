#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/endian.hpp"
#include "core/error.hpp"
#include "core/records/manifest.hpp"
#include "core/records/menu_card.hpp"

namespace kdx {

class ZipArchive;

// Opens entry `index`, refuses it unless stored, refuses a recorded size above `limit`, and reads
// it whole through a reader that stops one byte past the limit.
CoreResult<Bytes> read_limited_entry(const ZipArchive& archive, std::size_t index, std::string_view name,
                                     std::uint64_t limit);

// The bytes read must be the declared size (SizeMismatch), then hash to the declared digest
// (IntegrityMismatch).
CoreResult<void> check_declared_digest(const ManifestFileEntry& declared, std::uint64_t size_read,
                                       std::string_view sha256_read);

// The manifest of a pack, read and held against the manifest rules; no other entry is looked at.
CoreResult<StageManifest> read_pack_manifest(const std::filesystem::path& pack);

// The menu card of a pack (none when it has no "menu_card.json"). The entry must be the one that
// `declared` (the manifest the pack was verified with) lists, by size and SHA-256.
CoreResult<std::optional<MenuCard>> read_pack_menu_card(const std::filesystem::path& pack, const StageManifest& declared);
CoreResult<std::optional<MenuCard>> read_pack_menu_card(const ZipArchive& archive, const StageManifest& declared);

// The contact sheet of a pack (none when it has none), held against `declared` in the same way.
CoreResult<std::optional<Bytes>> read_pack_contact_sheet(const std::filesystem::path& pack, const StageManifest& declared);
CoreResult<std::optional<Bytes>> read_pack_contact_sheet(const ZipArchive& archive, const StageManifest& declared);

// Copies one stored entry to `destination` (folders created, file replaced, data flushed), never
// more than the expected size (or else the recorded size), hashing it as it is written, and checks
// that SHA-256 against `expected_sha256` in any letter case. Returns the digest (lower case). A
// size-limit or digest failure leaves no destination. The archive form lets one opened archive
// serve every file of an install.
CoreResult<std::string> extract_stage_file(const std::filesystem::path& pack, std::string_view entry_name,
                                           const std::filesystem::path& destination, std::string_view expected_sha256,
                                           std::optional<std::uint64_t> expected_size = std::nullopt);
CoreResult<std::string> extract_stage_file(const ZipArchive& archive, std::string_view entry_name,
                                           const std::filesystem::path& destination, std::string_view expected_sha256,
                                           std::optional<std::uint64_t> expected_size = std::nullopt);

}  // namespace kdx
