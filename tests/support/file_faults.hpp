#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/file_ops.hpp"

namespace kdx::test {

// Counts every file operation and stops "the process" at the `crash_at`-th (counted from 1): that
// operation and every later one fail without touching the disk, as if the program had died just
// before it. 0 never crashes.
class CrashingFileOps : public FileOps {
 public:
  explicit CrashingFileOps(std::uint64_t crash_at = 0) : crash_at_(crash_at) {}
  std::uint64_t operations() const { return operations_; }
  bool crashed() const { return crash_at_ != 0 && operations_ >= crash_at_; }

 protected:
  std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                         const std::filesystem::path& second) override;
  bool flushes_to_disk() const override { return false; }

 private:
  std::uint64_t crash_at_;
  std::uint64_t operations_ = 0;
};

// Fails only the operations of one kind whose path has a given file name, every time; the rest
// run for real.
class FailingFileOps : public FileOps {
 public:
  FailingFileOps(FileOpKind kind, std::string file_name) : kind_(kind), file_name_(std::move(file_name)) {}

 protected:
  std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                         const std::filesystem::path& second) override;

 private:
  FileOpKind kind_;
  std::string file_name_;
};

// Calls `hook` before every operation of one kind with its path (and a rename's new name); the
// error it returns fails that operation.
class HookFileOps : public FileOps {
 public:
  using Hook = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;
  HookFileOps(FileOpKind kind, Hook hook) : kind_(kind), hook_(std::move(hook)) {}

 protected:
  std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                         const std::filesystem::path& second) override {
    return kind == kind_ ? hook_(path, second) : std::error_code{};
  }

 private:
  FileOpKind kind_;
  Hook hook_;
};

// Checks the order of operations against the durability rules of the journal while they run:
// - nothing in a watched folder is created, renamed or deleted unless the journal is on disk
//   (renamed into place and its folder synced since);
// - a journal is written only when every earlier change of a folder has been synced;
// - a target is moved to a backup only when the journal on disk already names that backup;
// - a backup is deleted only while the journal on disk reads "committed";
// - the journal is deleted only when every earlier change has been synced.
// Each breach is kept in `violations` as a readable line.
class DurabilityAuditor : public FileOps {
 public:
  DurabilityAuditor(std::filesystem::path journal_path, std::vector<std::filesystem::path> watched_folders);
  std::vector<std::string> violations;

 protected:
  std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                         const std::filesystem::path& second) override;

 private:
  bool watched(const std::filesystem::path& path) const;
  bool journal_temporary(const std::filesystem::path& path) const;
  std::string journal_on_disk() const;
  // Whether the journal on disk holds `path` as one of its strings.
  bool journal_names(const std::filesystem::path& path) const;
  void require(bool condition, const std::string& what);
  void changed(const std::filesystem::path& path);

  std::filesystem::path journal_path_;
  std::vector<std::filesystem::path> watched_folders_;
  std::set<std::filesystem::path> unsynced_;
  bool journal_written_ = false;
  bool journal_durable_ = false;
};

}  // namespace kdx::test
