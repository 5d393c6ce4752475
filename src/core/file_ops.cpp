/*
 * Runs every file-system operation of the journal, transactions and recovery through one gate:
 * each public FileOps method, and each read, write, sync and close on a file it opened, first
 * calls check. check asks the virtual before hook and, on a hook error, fails with that code
 * without touching the disk; otherwise the real operation from base/file or std::filesystem runs.
 * FileOpsInput and FileOpsOutput keep a pointer to the FileOps that opened them and their path, so
 * their chunk operations reach the same hook under that path, and the FileOps must outlive them.
 * Flushes pass the hook first and are then skipped when flushes_to_disk is false.
 */
#include "core/file_ops.hpp"

#include <limits>

#include "base/try.hpp"

namespace kdx {

namespace {

// A set code becomes the error and a clear one success, so std::filesystem calls that report
// through an error_code fit the expected-returning interface.
tl::expected<void, std::error_code> from_error_code(const std::error_code& ec) {
  if (ec) return tl::unexpected(ec);
  return {};
}

}  // namespace

std::string_view file_op_name(FileOpKind kind) {
  switch (kind) {
    case FileOpKind::Stat: return "stat";
    case FileOpKind::OpenRead: return "open_read";
    case FileOpKind::Read: return "read";
    case FileOpKind::CreateFile: return "create_file";
    case FileOpKind::Write: return "write";
    case FileOpKind::SyncFile: return "sync_file";
    case FileOpKind::CloseFile: return "close_file";
    case FileOpKind::CreateFolders: return "create_folders";
    case FileOpKind::Rename: return "rename";
    case FileOpKind::RenameNoReplace: return "rename_no_replace";
    case FileOpKind::Remove: return "remove";
    case FileOpKind::SyncFolder: return "sync_folder";
  }
  // Reached only for a value outside the enumerators, since every enumerator has its case.
  return "unknown";
}

tl::expected<std::size_t, std::error_code> FileOpsInput::read(std::span<std::uint8_t> buffer) {
  // The hook sees every chunk under the path the file was opened at; a hook error stops the read
  // before any byte moves.
  KDX_TRY(ops_->check(FileOpKind::Read, path_));
  return file_.read(buffer);
}

tl::expected<void, std::error_code> FileOpsOutput::write(std::span<const std::uint8_t> bytes) {
  KDX_TRY(ops_->check(FileOpKind::Write, path_));
  return file_.write(bytes);
}

tl::expected<void, std::error_code> FileOpsOutput::sync() {
  KDX_TRY(ops_->check(FileOpKind::SyncFile, path_));
  // The hook has already seen the sync, so a file system that skips flushes can still count and
  // order them.
  if (!ops_->flushes_to_disk()) return {};
  return file_.sync();
}

tl::expected<void, std::error_code> FileOpsOutput::close() {
  KDX_TRY(ops_->check(FileOpKind::CloseFile, path_));
  return file_.close();
}

tl::expected<void, std::error_code> FileOps::check(FileOpKind kind, const std::filesystem::path& path,
                                                   const std::filesystem::path& second) {
  return from_error_code(before(kind, path, second));
}

tl::expected<bool, std::error_code> FileOps::exists(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::Stat, path));
  std::error_code ec;
  // symlink_status so that a link counts as existing even when its target is gone; a missing entry
  // is not an error here but a not_found status, which exists turns into false, while any other
  // failure, such as a denied permission, is reported.
  auto status = std::filesystem::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return tl::unexpected(ec);
  return std::filesystem::exists(status);
}

tl::expected<FileOpsInput, std::error_code> FileOps::open_read(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::OpenRead, path));
  auto file = KDX_TRY(InputFile::open(path));
  // The path is stored in the handle so that each later chunk operation names it to the hook.
  return FileOpsInput(*this, path, std::move(file));
}

tl::expected<FileOpsOutput, std::error_code> FileOps::create_file(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::CreateFile, path));
  auto file = KDX_TRY(OutputFile::create(path));
  return FileOpsOutput(*this, path, std::move(file));
}

tl::expected<void, std::error_code> FileOps::create_folders(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::CreateFolders, path));
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return from_error_code(ec);
}

tl::expected<void, std::error_code> FileOps::rename(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
  KDX_TRY(check(FileOpKind::Rename, from, to));
  return rename_replacing(from, to);
}

tl::expected<void, std::error_code> FileOps::rename_no_replace(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
  KDX_TRY(check(FileOpKind::RenameNoReplace, from, to));
  // Qualified so that the free function is called: unqualified, the name would find this member.
  return kdx::rename_no_replace(from, to);
}

tl::expected<void, std::error_code> FileOps::remove(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::Remove, path));
  return remove_file_or_link(path);
}

tl::expected<void, std::error_code> FileOps::remove_own(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::Remove, path));
  return remove_own_file(path);
}

tl::expected<void, std::error_code> FileOps::sync_folder(const std::filesystem::path& folder) {
  KDX_TRY(check(FileOpKind::SyncFolder, folder));
  if (!flushes_to_disk()) return {};
  return kdx::sync_folder(folder);
}

tl::expected<void, std::error_code> FileOps::sync_file(const std::filesystem::path& path) {
  KDX_TRY(check(FileOpKind::SyncFile, path));
  if (!flushes_to_disk()) return {};
  return kdx::sync_file(path);
}

FileOps& real_file_ops() {
  // A function-local static, built once on first use with thread-safe initialization; its default
  // hooks never refuse and always flush.
  static FileOps real;
  return real;
}

tl::expected<Bytes, std::error_code> read_whole_file(FileOps& ops, const std::filesystem::path& path) {
  // The largest 64-bit count as the limit, so bytes.size() can never exceed it.
  return read_whole_file(ops, path, std::numeric_limits<std::uint64_t>::max());
}

tl::expected<Bytes, std::error_code> read_whole_file(FileOps& ops, const std::filesystem::path& path,
                                                     std::uint64_t max_bytes) {
  auto input = KDX_TRY(ops.open_read(path));
  Bytes bytes;
  // Chunks of 64 KiB on the stack; a read of 0 bytes marks the end of the file.
  std::uint8_t buffer[65536];
  for (;;) {
    std::size_t n = KDX_TRY(input.read(buffer));
    if (n == 0) return bytes;
    // Written as a subtraction so it cannot overflow, since bytes.size() never exceeds max_bytes
    // here: with a limit of 100 and 90 bytes held, a chunk of 20 fails (20 > 10) without reading
    // further, while a file of exactly 100 bytes succeeds.
    if (n > max_bytes - bytes.size()) return tl::unexpected(std::make_error_code(std::errc::file_too_large));
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

tl::expected<void, std::error_code> sync_parent_folder(FileOps& ops, const std::filesystem::path& path) {
  // A bare file name such as "a.json" has an empty parent, which stands for the working folder
  // ".".
  return ops.sync_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

}  // namespace kdx
