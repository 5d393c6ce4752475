#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "base/endian.hpp"
#include "base/file.hpp"

namespace kdx {

// One kind of file-system operation, as the hook of FileOps sees it.
enum class FileOpKind {
  Stat,             // does anything exist at the path
  OpenRead,         // open a file for reading
  Read,             // read one chunk of an open file
  CreateFile,       // create or truncate a file for writing
  Write,            // write one chunk to an open file
  SyncFile,         // flush an open file's data and metadata to the disk
  CloseFile,        // close a written file
  CreateFolders,    // create a folder with its missing parents
  Rename,           // rename, replacing what stands at the new name
  RenameNoReplace,  // rename, failing when the new name exists
  Remove,           // delete one file (a folder is refused)
  SyncFolder,       // flush a folder's entries to the disk
};

std::string_view file_op_name(FileOpKind kind);

class FileOps;

// A file open for reading through a FileOps.
class FileOpsInput {
 public:
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer);

 private:
  friend class FileOps;
  FileOpsInput(FileOps& ops, std::filesystem::path path, InputFile file)
      : ops_(&ops), path_(std::move(path)), file_(std::move(file)) {}
  FileOps* ops_;
  std::filesystem::path path_;
  InputFile file_;
};

// A file open for writing through a FileOps.
class FileOpsOutput {
 public:
  tl::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
  tl::expected<void, std::error_code> sync();
  tl::expected<void, std::error_code> close();

 private:
  friend class FileOps;
  FileOpsOutput(FileOps& ops, std::filesystem::path path, OutputFile file)
      : ops_(&ops), path_(std::move(path)), file_(std::move(file)) {}
  FileOps* ops_;
  std::filesystem::path path_;
  OutputFile file_;
};

// The file system as the journal, the transactions and the recovery use it: every operation they
// make on the disk, reads included, goes through one FileOps. The operations themselves are
// the real ones; `before` is called ahead of each and, when it returns an error, the operation
// fails with that error without touching the disk. Tests derive from FileOps to count, record,
// fail or stop the process at any operation; everyone else uses real_file_ops().
class FileOps {
 public:
  virtual ~FileOps() = default;

  // True when any entry (file, folder, link) stands at `path`; links are not followed.
  tl::expected<bool, std::error_code> exists(const std::filesystem::path& path);
  tl::expected<FileOpsInput, std::error_code> open_read(const std::filesystem::path& path);
  tl::expected<FileOpsOutput, std::error_code> create_file(const std::filesystem::path& path);
  tl::expected<void, std::error_code> create_folders(const std::filesystem::path& path);
  tl::expected<void, std::error_code> rename(const std::filesystem::path& from, const std::filesystem::path& to);
  tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);
  // Deletes a file, or a link as a link; a folder fails with is_a_directory.
  tl::expected<void, std::error_code> remove(const std::filesystem::path& path);
  // remove for a backup or temporary that the program made and is its own to delete, also when it
  // is marked read-only (see remove_own_file). The hook sees it as a Remove.
  tl::expected<void, std::error_code> remove_own(const std::filesystem::path& path);
  tl::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);
  // Flushes a file written and closed before (by this process or another writer) to the disk.
  tl::expected<void, std::error_code> sync_file(const std::filesystem::path& path);

 protected:
  // Called before every operation with its path (and the new name of a rename, else empty).
  virtual std::error_code before(FileOpKind kind, const std::filesystem::path& path,
                                 const std::filesystem::path& second) {
    return {};
  }
  // False lets a test file system count and order the flushes without paying for them: a test of
  // interrupted processes needs no protection against power loss.
  virtual bool flushes_to_disk() const { return true; }

 private:
  friend class FileOpsInput;
  friend class FileOpsOutput;
  tl::expected<void, std::error_code> check(FileOpKind kind, const std::filesystem::path& path,
                                            const std::filesystem::path& second = {});
};

// The real file system, without a hook. Stateless, shared by every thread.
FileOps& real_file_ops();

// Reads a whole file through `ops`; a file of more than `max_bytes` bytes fails with
// file_too_large once the bytes read pass the limit.
tl::expected<Bytes, std::error_code> read_whole_file(FileOps& ops, const std::filesystem::path& path);
tl::expected<Bytes, std::error_code> read_whole_file(FileOps& ops, const std::filesystem::path& path,
                                                     std::uint64_t max_bytes);

// Flushes the folder that holds `path` through `ops`.
tl::expected<void, std::error_code> sync_parent_folder(FileOps& ops, const std::filesystem::path& path);

}  // namespace kdx
