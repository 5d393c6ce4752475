#pragma once

// Small selections over the state, the ~mods scan, a folder listing and dropped files, each rule
// written once. Each walks its input once, keeps the input's order and returns copies; an empty
// result allocates nothing.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/state/records.hpp"
#include "core/manager/mods_scan.hpp"

namespace kdx {

// One item dropped on the window, as the window reports it: dropped text or data has no path.
struct DroppedFile {
  std::optional<std::filesystem::path> path;
};

// The file names of the active foreign registry files whose file stem (the name without its last
// extension) matches none of `included_stems`, ignoring ASCII letter case.
std::vector<std::string> collect_competing_registry_files(std::span<const ForeignFile> files,
                                                          std::span<const std::string> included_stems);

// The stage names of the rows, other than the legacy row, for which a newer build is known.
std::vector<std::string> collect_stages_with_updates(std::span<const StageRow> rows);

// The stems of the foreign registries that are neither parked nor included.
std::vector<std::string> collect_undecided_foreign_items(std::span<const ForeignItem> items);

// (stage id, build number) of every row that is not the legacy row, for the catalog matching.
std::vector<std::pair<std::string, std::string>> collect_stage_ids_and_builds(std::span<const StageRow> rows);

// True when `path` names an existing regular file whose extension is "kdxstage" in any ASCII case.
bool is_stage_pack_path(const std::filesystem::path& path);

// The stage packs lying directly in `folder`, in listing order; entries that cannot be read are
// skipped, and so is everything when the folder cannot be listed.
std::vector<std::filesystem::path> collect_stage_pack_files(const std::filesystem::path& folder);

// The paths of the dropped items that carry one.
std::vector<std::filesystem::path> collect_dropped_file_paths(std::span<const DroppedFile> dropped);

}  // namespace kdx
