#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

namespace kdx {

// The error of opening anything but a regular file for reading: a FIFO may block its reader for
// ever, and a device may never end. Its text is "not a regular file".
std::error_code not_regular_file_error();

// A regular file open for reading; closed when dropped.
class InputFile {
 public:
  // Opens only a regular file (a link is followed): a folder fails with is_a_directory, anything
  // else with not_regular_file_error() before it is read, and a FIFO without waiting for a writer.
  static tl::expected<InputFile, std::error_code> open(const std::filesystem::path& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 at the end of the file.
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer);
  // Reads exactly buffer.size() bytes at `offset`; a file too short is an error.
  tl::expected<void, std::error_code> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> buffer);
  tl::expected<std::uint64_t, std::error_code> size() const;

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A file created (or truncated) for writing; closed when dropped.
class OutputFile {
 public:
  static tl::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);
  // Creates the file only when nothing exists at `path`.
  static tl::expected<OutputFile, std::error_code> create_new(const std::filesystem::path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  tl::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
  // Asks the system to start writing what was written so far to the disk, and returns without
  // waiting for it: a large file then reaches the disk while its writer goes on, and the final
  // sync has little left to do. Durability still takes sync().
  tl::expected<void, std::error_code> start_flush();
  // Flushes data and metadata to the disk.
  tl::expected<void, std::error_code> sync();
  tl::expected<void, std::error_code> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Flushes the data and metadata of a file written and closed before to the disk.
tl::expected<void, std::error_code> sync_file(const std::filesystem::path& path);
// Flushes a folder's entries (new, renamed or deleted names) to the disk. Windows flushes a folder
// only where the file system and the user's rights allow it; elsewhere its own metadata journal and
// the write-through renames carry the entries, and the call succeeds for an existing folder.
tl::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);
// Flushes the folder that holds `path`.
tl::expected<void, std::error_code> sync_parent_folder(const std::filesystem::path& path);
// Reads a whole regular file of at most `max_bytes` bytes. A larger file fails with file_too_large and
// anything other than a regular file as InputFile::open fails.
tl::expected<std::string, std::error_code> read_file_limited(const std::filesystem::path& path, std::uint64_t max_bytes);
tl::expected<std::vector<std::uint8_t>, std::error_code> read_file_bytes_limited(const std::filesystem::path& path,
                                                                                 std::uint64_t max_bytes);

// Renames `from` to `to`, failing with file_exists when `to` already exists.
tl::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` to `to`, replacing a file at `to` in one step; on Windows the rename is on the disk
// when the call returns.
tl::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether `path` itself (not what it leads to) is a link: a symbolic link, or on Windows a reparse
// point that reparse_tag_is_link counts (symbolic links, junctions, mount points), which the
// standard library does not report there.
tl::expected<bool, std::error_code> is_link(const std::filesystem::path& path);

// Whether a Windows reparse point with `tag` is a link: a name surrogate, which stands for another
// file or folder (symbolic links, junctions and mount points). Other reparse points (cloud-storage
// placeholders, deduplicated or system-compressed files, app execution aliases) are the file itself.
// Tag 0 is none that Windows gives; wine presents a Linux link to a folder as a reparse point with
// it, and it counts as a link so that nothing walks through it.
bool reparse_tag_is_link(std::uint32_t tag);

// Deletes a file, or a link of either kind as a link: what the link leads to stays untouched. A
// folder that is not a link fails with is_a_directory.
tl::expected<void, std::error_code> remove_file_or_link(const std::filesystem::path& path);

// remove_file_or_link for a file that this program made or moved aside, and is its own to delete.
// Windows refuses to delete a read-only file: there the read-only mark of such a file (never of a
// link) is cleared first, and put back when the file still cannot be deleted.
tl::expected<void, std::error_code> remove_own_file(const std::filesystem::path& path);

// Deletes `path` with everything below it. A link, wherever it stands (`path` included), is
// removed as a link and never entered: what it leads to stays untouched. Nothing at `path` is no
// error; the first entry that cannot be deleted ends the deletion with its error.
tl::expected<void, std::error_code> remove_tree(const std::filesystem::path& path);

}  // namespace kdx
