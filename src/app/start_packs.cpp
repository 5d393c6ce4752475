/*
 * Gathers the stage packs a start should preview: command-line arguments first, then the pack
 * files of the program folder sorted by file name. Duplicates across both lists are dropped by
 * their pack_path_key. start_queue then keeps every argument pack, but only those folder packs
 * whose stage is not installed yet.
 */
#include "app/start_packs.hpp"

#include <algorithm>

#include "app/state/path_texts.hpp"
#include "app/state/selections.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "core/pack/entry_readers.hpp"

namespace kdx {

namespace {

// Appends `path` unless a path of the same key came before.
void add_once(std::vector<std::filesystem::path>& packs, std::set<std::string>& seen, std::filesystem::path path) {
  if (seen.insert(pack_path_key(path)).second) packs.push_back(std::move(path));
}

}  // namespace

std::string pack_path_key(const std::filesystem::path& path) {
  std::error_code ec;
  // When canonical fails, for example on a path that does not exist, the path as given forms the
  // key.
  const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
  std::string key = path_display_text(ec ? path : resolved);
  // Windows names files without regard to letter case: C:\P\a.kdxstage and c:\p\A.KDXSTAGE are one pack.
  if (system_path_style() == PathStyle::Windows) return ascii_lowercase(key);
  return key;
}

StartPacks collect_start_packs(std::span<const std::string> command_line,
                               const std::filesystem::path& program_folder) {
  StartPacks packs;
  std::set<std::string> seen;
  // Index 0 is the program's own path, so arguments start at 1.
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    const std::string& argument = command_line[i];
    if (!argument.empty() && argument.front() == '-') continue;
    std::filesystem::path path = path_from_utf8(argument);
    if (is_stage_pack_path(path)) add_once(packs.argument_packs, seen, std::move(path));
  }
  if (program_folder.empty()) return packs;
  auto found = collect_stage_pack_files(program_folder);
  // stable_sort keeps the discovery order of names whose display texts compare equal.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return path_display_text(a.filename()) < path_display_text(b.filename());
  });
  for (auto& path : found) add_once(packs.folder_packs, seen, std::move(path));
  return packs;
}

std::vector<std::filesystem::path> start_queue(const StartPacks& packs, const std::set<std::string>& installed_ids) {
  // Argument packs are queued even when their stage is already installed.
  std::vector<std::filesystem::path> queue = packs.argument_packs;
  for (const auto& path : packs.folder_packs) {
    auto manifest = read_pack_manifest(path);
    if (!manifest || !installed_ids.contains(manifest->stage_id)) queue.push_back(path);
  }
  return queue;
}

}  // namespace kdx
