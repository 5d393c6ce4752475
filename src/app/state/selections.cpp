/*
 * Small filters over the stage rows, the ~mods scan, a folder listing and the dropped items. They
 * share no state and may be called in any order. Two of them read the same StageRow list and skip
 * the legacy row in the same way.
 */
#include "app/state/selections.hpp"

#include <string_view>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/manager/registry_naming.hpp"

namespace kdx {

namespace {

// The name without its last extension; a name with no dot after its first character stays whole.
std::string_view file_stem(std::string_view name) {
  // "menu.pak" gives "menu", and "a.b.pak" gives "a.b". ".hidden" stays whole because its only dot
  // is at index 0.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

std::vector<std::string> collect_competing_registry_files(std::span<const ForeignFile> files,
                                                          std::span<const std::string> included_stems) {
  std::vector<std::string> names;
  // Only the stem is compared, so a registry file under any extension of an included group counts
  // as included and is left out.
  for (const ForeignFile& file : files)
    if (file.is_registry && !matches_any_stem(file_stem(file.file_name), included_stems))
      names.push_back(file.file_name);
  return names;
}

std::vector<std::string> collect_stages_with_updates(std::span<const StageRow> rows) {
  std::vector<std::string> names;
  for (const StageRow& row : rows)
    if (!row.is_legacy && row.update_text) names.push_back(row.stage_name);
  return names;
}

std::vector<std::string> collect_undecided_foreign_items(std::span<const ForeignItem> items) {
  std::vector<std::string> stems;
  for (const ForeignItem& item : items)
    if (item.undecided()) stems.push_back(item.stem);
  return stems;
}

std::vector<std::pair<std::string, std::string>> collect_stage_ids_and_builds(std::span<const StageRow> rows) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const StageRow& row : rows)
    if (!row.is_legacy) pairs.emplace_back(row.stage_id, row.build_number);
  return pairs;
}

bool is_stage_pack_path(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code form turns a missing or unreadable path into false instead of an exception. A
  // directory named "x.kdxstage" is rejected here.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // extension() keeps the dot, so it is compared with ".kdxstage", and "x.KDXSTAGE" passes.
  return eq_ignore_ascii_case(path_to_utf8(path.extension()), ".kdxstage");
}

std::vector<std::filesystem::path> collect_stage_pack_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> packs;
  std::error_code ec;
  // A failed open or step sets ec and ends the loop, and the packs found before it are still
  // returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_stage_pack_path(it->path())) packs.push_back(it->path());
  return packs;
}

std::vector<std::filesystem::path> collect_dropped_file_paths(std::span<const DroppedFile> dropped) {
  std::vector<std::filesystem::path> paths;
  for (const DroppedFile& item : dropped)
    if (item.path) paths.push_back(*item.path);
  return paths;
}

}  // namespace kdx
