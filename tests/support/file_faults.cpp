/*
 * Provides FileOps hooks for tests. CrashingFileOps counts every operation and fails each with an
 * I/O error once crashed() holds. FailingFileOps fails one kind of operation on one file name as
 * busy. DurabilityAuditor fails nothing; it tracks folders with unsynced changes and whether the
 * journal has been written and then synced. It checks each create, rename and remove against those
 * flags and collects violations as text.
 */
#include "support/file_faults.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "core/json/writer.hpp"
#include "support/files.hpp"

namespace kdx::test {

std::error_code CrashingFileOps::before(FileOpKind, const std::filesystem::path&, const std::filesystem::path&) {
  // The count grows before the crash check, so an uncrashed run reports the total that the crash
  // harness loops over.
  ++operations_;
  if (crashed()) return std::make_error_code(std::errc::io_error);
  return {};
}

std::error_code FailingFileOps::before(FileOpKind kind, const std::filesystem::path& path,
                                       const std::filesystem::path&) {
  // Only the file name is compared, so a file of that name in any folder fails.
  if (kind == kind_ && path.filename() == file_name_) return std::make_error_code(std::errc::device_or_resource_busy);
  return {};
}

DurabilityAuditor::DurabilityAuditor(std::filesystem::path journal_path,
                                     std::vector<std::filesystem::path> watched_folders)
    : journal_path_(std::move(journal_path)), watched_folders_(std::move(watched_folders)) {
  // A journal found on disk (a recovery's) was made durable by the run that wrote it.
  journal_written_ = journal_durable_ = std::filesystem::exists(journal_path_);
}

bool DurabilityAuditor::watched(const std::filesystem::path& path) const {
  // Only direct children count; a file in a subfolder of a watched folder is not watched.
  for (const auto& folder : watched_folders_)
    if (path.parent_path() == folder) return true;
  return false;
}

bool DurabilityAuditor::journal_temporary(const std::filesystem::path& path) const {
  // For journal.json, a name such as journal.json.kdx_tmp_1 in the same folder matches.
  return path.parent_path() == journal_path_.parent_path() &&
         path.filename().string().starts_with(journal_path_.filename().string() + ".kdx_tmp_");
}

std::string DurabilityAuditor::journal_on_disk() const { return read_text_file(journal_path_); }

bool DurabilityAuditor::journal_names(const std::filesystem::path& path) const {
  std::string quoted;
  // The path is written as a quoted JSON string, so it matches the escaped form the journal
  // stores.
  append_json_string(quoted, path_to_utf8(path));
  return journal_on_disk().find(quoted) != std::string::npos;
}

void DurabilityAuditor::require(bool condition, const std::string& what) {
  if (!condition) violations.push_back(what);
}

void DurabilityAuditor::changed(const std::filesystem::path& path) {
  // The journal's own temporaries are left out, so writing the journal does not leave its folder
  // unsynced.
  if (!journal_temporary(path)) unsynced_.insert(path.parent_path());
}

std::error_code DurabilityAuditor::before(FileOpKind kind, const std::filesystem::path& path,
                                          const std::filesystem::path& second) {
  // A rename onto the journal path is how a new journal is published.
  const bool to_journal = second == journal_path_;
  switch (kind) {
    case FileOpKind::CreateFile:
      require(!watched(path) || journal_durable_, fmt::format("{} created before the journal was durable", path.string()));
      changed(path);
      break;
    case FileOpKind::Rename:
    case FileOpKind::RenameNoReplace:
      if (to_journal) {
        // The journal may be published only once every changed folder is synced; after that it is
        // not durable until its folder is synced too.
        require(unsynced_.empty(), fmt::format("journal written while {} had unsynced changes",
                                               unsynced_.empty() ? "" : unsynced_.begin()->string()));
        journal_written_ = true;
        journal_durable_ = false;
        break;
      }
      require(!watched(second) || journal_durable_,
              fmt::format("{} renamed before the journal was durable", path.string()));
      // A backup target must already be named in the journal on disk, or recovery could not find
      // it.
      if (second.filename().string().find(".kdx_bak_") != std::string::npos)
        require(journal_names(second),
                fmt::format("{} moved to a backup the journal does not name", path.string()));
      changed(path);
      changed(second);
      break;
    case FileOpKind::Remove:
      if (path == journal_path_) {
        // Deleting the journal also needs every change synced, and afterwards no journal covers
        // later changes.
        require(unsynced_.empty(), "journal deleted while changes were unsynced");
        journal_written_ = journal_durable_ = false;
        break;
      }
      require(!watched(path) || journal_durable_, fmt::format("{} deleted before the journal was durable", path.string()));
      if (path.filename().string().find(".kdx_bak_") != std::string::npos)
        require(journal_on_disk().find("\"state\": \"committed\"") != std::string::npos,
                fmt::format("backup {} deleted before the commit", path.string()));
      changed(path);
      break;
    case FileOpKind::SyncFolder:
      unsynced_.erase(path);
      // The journal becomes durable only when its folder is synced after it was written.
      if (path == journal_path_.parent_path() && journal_written_) journal_durable_ = true;
      break;
    default:
      break;
  }
  // Success is always returned: the auditor only watches.
  return {};
}

}  // namespace kdx::test
