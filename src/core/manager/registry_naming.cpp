/*
 * Decides which foreign packs join the merged registry container, which base name it takes, and
 * which files that name covers. Stems are compared with ASCII case folded by stems_match, which
 * both the pack filter and the name choice use, and both skip parked packs.
 */
#include "core/manager/registry_naming.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"

namespace kdx {

namespace {

// Any error from status, such as a denied lookup, counts as absent, so a pack whose .utoc cannot
// be examined stays out of the merge.
bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace

bool stems_match(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool matches_any_stem(std::string_view stem, std::span<const std::string> stems) {
  return std::any_of(stems.begin(), stems.end(), [&](const std::string& s) { return stems_match(stem, s); });
}

IncludedForeignPacks collect_included_foreign_packs(const ModsScan& scan, std::span<const std::string> included_stems) {
  IncludedForeignPacks included;
  if (included_stems.empty()) return included;
  for (const ForeignPack& pack : scan.foreign_packs) {
    if (pack.parked || !matches_any_stem(pack.stem, included_stems)) continue;
    // A pack without a .utoc, or whose .utoc vanished since the scan, is dropped with no warning;
    // utoc_paths and stems stay index-aligned because both are pushed together.
    if (!pack.utoc_path || !file_exists(*pack.utoc_path)) continue;
    included.utoc_paths.push_back(*pack.utoc_path);
    included.stems.push_back(pack.stem);
  }
  return included;
}

std::string choose_registry_container_name(const ModsScan& scan, std::span<const std::string> stems) {
  bool version_2 = std::any_of(scan.foreign_packs.begin(), scan.foreign_packs.end(), [&](const ForeignPack& pack) {
    return !pack.parked && pack.is_version_2 && matches_any_stem(pack.stem, stems);
  });
  return std::string(version_2 ? kRegistryContainerName3 : kRegistryContainerName);
}

// Any value other than the version-3 name, including an unknown string, maps to the version-3
// name.
std::string_view other_registry_container_name(std::string_view chosen) {
  return chosen == kRegistryContainerName3 ? kRegistryContainerName : kRegistryContainerName3;
}

std::vector<std::filesystem::path> container_file_paths(const std::filesystem::path& folder, std::string_view base_name) {
  std::vector<std::filesystem::path> paths;
  for (auto extension : kContainerExtensions) paths.push_back(folder / path_from_utf8(fmt::format("{}.{}", base_name, extension)));
  return paths;
}

}  // namespace kdx
