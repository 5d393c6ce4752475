#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/manager/mods_scan.hpp"

namespace kdx {

// The two base names of the program's merged registry container; the second is used as soon as
// an included foreign pack carries the version-2 mark.
inline constexpr std::string_view kRegistryContainerName = "zz_kdx_registry_P";
inline constexpr std::string_view kRegistryContainerName3 = "zz_kdx_registry_3_P";
inline constexpr std::array<std::string_view, 2> kRegistryContainerNames = {kRegistryContainerName,
                                                                            kRegistryContainerName3};
// The container's files, in the order every operation handles them.
inline constexpr std::array<std::string_view, 3> kContainerExtensions = {"pak", "utoc", "ucas"};

// The foreign packs merged into the container: their .utoc files and stems, in scan order.
struct IncludedForeignPacks {
  std::vector<std::filesystem::path> utoc_paths;
  std::vector<std::string> stems;
};

// The active foreign packs whose whole stem equals an included stem (ASCII case ignored) and whose
// .utoc exists; every other pack silently stays out of the merge.
IncludedForeignPacks collect_included_foreign_packs(const ModsScan& scan, std::span<const std::string> included_stems);

// "zz_kdx_registry_3_P" when an active version-2 foreign pack is among `stems`, else
// "zz_kdx_registry_P".
std::string choose_registry_container_name(const ModsScan& scan, std::span<const std::string> stems);

// The base name that a rebuild under `chosen` leaves stale.
std::string_view other_registry_container_name(std::string_view chosen);

// `folder` joined with "<base name>.pak", ".utoc" and ".ucas", in that order.
std::vector<std::filesystem::path> container_file_paths(const std::filesystem::path& folder, std::string_view base_name);

// Equal length and equal bytes once A-Z are folded to a-z.
bool stems_match(std::string_view a, std::string_view b);
// True when `stem` matches one of `stems` as stems_match does.
bool matches_any_stem(std::string_view stem, std::span<const std::string> stems);

}  // namespace kdx
