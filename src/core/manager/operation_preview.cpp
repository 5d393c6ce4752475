/*
 * Helpers for previews. They pick a manifest's container files, the names these get in ~mods, and
 * the disk room an install needs. They also check whether a pack's legacy list covers the legacy
 * files found. They work on text only and touch no files.
 */
#include "core/manager/operation_preview.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

// The last component of an archive path or a ~mods path, as text.
std::string_view last_component(std::string_view path) {
  // Both separators are accepted, so "a\\b.pak" and "a/b.pak" both give "b.pak".
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> lower_text(const std::filesystem::path& part) {
  std::string text = path_to_utf8(part);
  // A name that is not valid UTF-8 gives none, so it never counts as a container or as a listed
  // legacy stem.
  if (!is_valid_utf8(text)) return std::nullopt;
  return ascii_lowercase(text);
}

}  // namespace

bool has_container_extension(const std::filesystem::path& path) {
  auto name = lower_text(path.filename());
  if (!name) return false;
  auto dot = name->rfind('.');
  // A name such as ".pak" counts, because the dot at its start is taken as the extension's dot.
  if (dot == std::string::npos) return false;
  std::string_view extension = std::string_view(*name).substr(dot + 1);
  return extension == "pak" || extension == "utoc" || extension == "ucas";
}

bool replaces_legacy_files(const StageManifest& manifest, std::span<const std::filesystem::path> legacy_paths) {
  if (!manifest.legacy_replaces) return false;
  std::vector<std::string> listed;
  for (const auto& stem : *manifest.legacy_replaces) listed.push_back(ascii_lowercase(stem));
  // When legacy_paths is empty, all_of gives true whenever the manifest has a legacy list.
  return std::all_of(legacy_paths.begin(), legacy_paths.end(), [&](const std::filesystem::path& path) {
    auto stem = lower_text(path.stem());
    return stem && !stem->empty() && std::find(listed.begin(), listed.end(), *stem) != listed.end();
  });
}

std::vector<const ManifestFileEntry*> payload_entries(const StageManifest& manifest) {
  std::vector<const ManifestFileEntry*> entries;
  for (const auto& entry : manifest.files)
    if (has_container_extension(path_from_utf8(last_component(entry.path)))) entries.push_back(&entry);
  return entries;
}

std::vector<std::string> payload_file_names(std::span<const ManifestFileEntry* const> entries) {
  std::vector<std::string> names;
  for (const auto* entry : entries) names.emplace_back(last_component(entry->path));
  return names;
}

std::uint64_t install_bytes_needed(std::span<const ManifestFileEntry* const> entries) {
  std::uint64_t needed = kRebuildDiskAllowance;
  for (const auto* entry : entries) {
    std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - needed;
    // Example: if needed is 10 below the maximum, an entry of 20 bytes exceeds room and needed
    // clamps to the maximum. From then on room is 0, so every later entry with a size keeps it
    // there.
    needed = entry->size > room ? std::numeric_limits<std::uint64_t>::max() : needed + entry->size;
  }
  return needed;
}

}  // namespace kdx
