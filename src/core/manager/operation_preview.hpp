#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/manager/journal_record.hpp"
#include "core/records/manifest.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

// The room an install or a rebuild needs on top of the stage's container files.
inline constexpr std::uint64_t kRebuildDiskAllowance = 4194304;

// What an install, update or removal would do in ~mods, computed without changing anything.
struct OperationPreview {
  std::vector<std::filesystem::path> files_to_add;
  std::vector<std::filesystem::path> files_to_replace;
  std::vector<std::filesystem::path> files_to_delete;
  SignatureStatus signature_status = Unsigned{};
  std::uint64_t bytes_needed = 0;
  std::uint64_t bytes_free = 0;
  bool legacy_migration = false;
  JournalOperation operation = JournalOperation::Install;
};

// True when the extension after the last dot of the last component is "pak", "utoc" or "ucas" in
// any ASCII letter case.
bool has_container_extension(const std::filesystem::path& path);

// True when the manifest lists, in any ASCII letter case, the stem of every one of `legacy_paths`.
bool replaces_legacy_files(const StageManifest& manifest, std::span<const std::filesystem::path> legacy_paths);

// The manifest's container files, in manifest order.
std::vector<const ManifestFileEntry*> payload_entries(const StageManifest& manifest);
// The last path component of each entry: the names the files get in ~mods.
std::vector<std::string> payload_file_names(std::span<const ManifestFileEntry* const> entries);

// 4 MiB plus the declared size of every container file, saturating instead of overflowing.
std::uint64_t install_bytes_needed(std::span<const ManifestFileEntry* const> entries);

}  // namespace kdx
