#include "core/manager/recovery.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/sibling.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "core/manager/journal.hpp"

namespace kdx {

namespace {

auto as_core = [](const std::error_code& ec) { return CoreError::io(ec); };

// True when `path`, taken lexically, lies strictly below `folder`.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto normal = path.lexically_normal();
  auto root = folder.lexically_normal();
  auto rel = normal.lexically_relative(root);
  if (rel.empty() || rel == ".") return false;
  return std::none_of(rel.begin(), rel.end(), [](const auto& part) { return part == ".." || part == "."; });
}

CoreError refused(std::string_view what, const std::filesystem::path& path) {
  return CoreError::journal(
      fmt::format("refusing to recover: the journal names {} '{}'", what, cut_for_message(path_to_utf8(path))));
}

// `folder` with its links resolved as far as it exists (itself when that fails).
std::filesystem::path canonical_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(folder, ec);
  return ec ? folder.lexically_normal() : canonical;
}

// `path` with the links of its folder resolved; the name itself is kept, so a link standing at
// the target is judged by where it stands, not by where it points.
std::filesystem::path resolved(const std::filesystem::path& path) {
  return canonical_folder(path.parent_path()) / path.filename();
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal() || canonical_folder(a) == canonical_folder(b);
}

// Where a journal may point. Its files lie in the data folder (records, contact sheets) or in the
// ~mods folder it was written for. That ~mods may no longer be the current one by its path: the
// game may have moved to another Steam library, or have been reached through another link of the
// same Steam root. So the journal's own ~mods is accepted when it is the current one, or when it is
// one folder named "~mods" that holds every ~mods target of the journal.
class JournalBounds {
 public:
  JournalBounds(const std::filesystem::path& journal_path, const std::filesystem::path& mods_dir)
      : journal_(journal_path.lexically_normal()), data_dir_(journal_.parent_path()), mods_dir_(mods_dir) {}

  CoreResult<void> check_target(const std::filesystem::path& path) {
    auto target = path.lexically_normal();
    auto name = target.filename();
    if (name.empty() || name == "." || name == ".." || target == journal_ || resolved(target) == resolved(journal_))
      return tl::unexpected(refused("a target outside ~mods and the data folder", path));
    if (lies_inside(target, data_dir_) || lies_inside(resolved(target), canonical_folder(data_dir_))) return {};
    auto folder = target.parent_path();
    if (!journal_mods_) {
      if (!same_folder(folder, mods_dir_) && folder.filename() != "~mods")
        return tl::unexpected(refused("a target outside ~mods and the data folder", path));
      journal_mods_ = folder;
      return {};
    }
    if (folder != *journal_mods_)
      return tl::unexpected(refused("targets in two different folders, for example", path));
    return {};
  }

 private:
  std::filesystem::path journal_;
  std::filesystem::path data_dir_;
  std::filesystem::path mods_dir_;
  std::optional<std::filesystem::path> journal_mods_;
};

CoreResult<void> check_entry(const TrackedFile& entry, JournalBounds& bounds) {
  const auto& target = entry.final_path;
  KDX_TRY(bounds.check_target(target));
  if (entry.tmp_path && !is_temp_sibling_of(*entry.tmp_path, target))
    return tl::unexpected(refused("a temporary that is no sibling of its target", *entry.tmp_path));
  if (entry.backup_path && !is_backup_sibling_of(*entry.backup_path, target))
    return tl::unexpected(refused("a backup that is no sibling of its target", *entry.backup_path));
  return {};
}

CoreResult<void> check_paths(const JournalRecord& record, const std::filesystem::path& journal_path,
                             const std::filesystem::path& mods_dir) {
  JournalBounds bounds(journal_path, mods_dir);
  for (const auto* files : {&record.staged_files, &record.registry_files})
    for (const auto& entry : *files) KDX_TRY(check_entry(entry, bounds));
  return {};
}

// Rolls back one entry; the folders it changed are added to `touched`.
CoreResult<void> roll_back_entry(FileOps& ops, const TrackedFile& entry, RecoveryReport& report,
                                 std::set<std::filesystem::path>& touched) {
  auto folder = entry.final_path.parent_path();
  if (entry.tmp_path && KDX_TRY(ops.exists(*entry.tmp_path).map_error(as_core))) {
    KDX_TRY(ops.remove_own(*entry.tmp_path).map_error(as_core));
    ++report.leftovers_removed;
    touched.insert(folder);
  }
  if (!entry.backup_path) {
    if (!entry.existed_before && KDX_TRY(ops.exists(entry.final_path).map_error(as_core))) {
      KDX_TRY(ops.remove(entry.final_path).map_error(as_core));
      ++report.new_files_removed;
      touched.insert(folder);
    }
  } else if (KDX_TRY(ops.exists(*entry.backup_path).map_error(as_core))) {
    KDX_TRY(ops.rename(*entry.backup_path, entry.final_path).map_error(as_core));
    ++report.backups_restored;
    touched.insert(folder);
  }
  return {};
}

CoreResult<RecoveryReport> roll_back(FileOps& ops, const JournalRecord& record) {
  RecoveryReport report;
  std::set<std::filesystem::path> touched;
  for (const auto& entry : record.registry_files) KDX_TRY(roll_back_entry(ops, entry, report, touched));
  for (const auto& entry : record.staged_files) KDX_TRY(roll_back_entry(ops, entry, report, touched));
  // What was restored must be on disk before the journal that describes it goes away.
  for (const auto& folder : touched)
    KDX_TRY(ops.sync_folder(folder).map_error(as_core));
  report.journal_found = true;
  report.rolled_back = true;
  return report;
}

}  // namespace

CoreResult<JournalRecord> read_journal_file(const std::filesystem::path& journal_path, FileOps& ops) {
  auto bytes = KDX_TRY(read_whole_file(ops, journal_path, kJournalMaxBytes).map_error(as_core));
  return parse_journal_record(bytes);
}

CoreResult<RecoveryReport> recover_journal(const std::filesystem::path& journal_path,
                                           const std::filesystem::path& mods_dir, FileOps& ops) {
  if (!KDX_TRY(ops.exists(journal_path).map_error(as_core))) return RecoveryReport{};
  auto record = KDX_TRY(read_journal_file(journal_path, ops));
  KDX_TRY(check_paths(record, journal_path, mods_dir));
  RecoveryReport report;
  if (record.state == JournalState::Committed) {
    report.leftovers_removed = delete_committed_leftovers(ops, record).found;
    report.journal_found = true;
    report.was_committed = true;
  } else {
    report = KDX_TRY(roll_back(ops, record));
  }
  (void)ops.remove(journal_path);
  (void)sync_parent_folder(ops, journal_path);
  return report;
}

}  // namespace kdx
