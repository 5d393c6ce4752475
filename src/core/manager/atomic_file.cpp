/*
 * Writes and copies files with a read-back check. write_verified_sibling writes the bytes to a
 * temporary sibling path, syncs and closes it, then rereads it and compares both size and SHA-256,
 * deleting the sibling on a mismatch. write_file_atomic renames that sibling over the target and
 * syncs the parent folder, returning the digest. copy_verified instead streams straight into the
 * target while hashing, then rereads it and deletes it on a mismatch. Every failure becomes a
 * CoreError through as_core.
 */
#include "core/manager/atomic_file.hpp"

#include <vector>

#include "base/digest.hpp"
#include "base/file.hpp"
#include "base/hex.hpp"
#include "base/sibling.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

auto as_core = [](const std::error_code& ec) { return CoreError::io(ec); };

CoreResult<void> create_parent_folders(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  // A bare file name has no parent, so there is no folder to create.
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return tl::unexpected(CoreError::io(ec));
  return {};
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  // Errors are ignored here: the caller is already returning the mismatch error, and that is what
  // gets reported.
  std::filesystem::remove(path, ignored);
}

}  // namespace

CoreResult<HashedFile> hash_file_sha256(const std::filesystem::path& path) {
  auto digest = KDX_TRY(sha256_of_file(path).map_error(as_core));
  return HashedFile{digest.size, std::move(digest.sha256)};
}

CoreResult<VerifiedSibling> write_verified_sibling(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  KDX_TRY(create_parent_folders(target));
  // The digest is taken from the bytes in memory, so the reread checks what actually reached the
  // disk.
  std::string expected = sha256_hex(bytes);
  auto temp = temp_sibling_path(target);
  {
    auto file = KDX_TRY(OutputFile::create(temp).map_error(as_core));
    KDX_TRY(file.write(bytes).map_error(as_core));
    KDX_TRY(file.sync().map_error(as_core));
    KDX_TRY(file.close().map_error(as_core));
  }
  auto back = KDX_TRY(hash_file_sha256(temp));
  if (back.size != bytes.size() || back.sha256 != expected) {
    remove_quietly(temp);
    return tl::unexpected(CoreError::integrity_mismatch(temp.string(), expected, back.sha256));
  }
  return VerifiedSibling{std::move(temp), std::move(expected)};
}

CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  auto sibling = KDX_TRY(write_verified_sibling(target, bytes));
  std::error_code ec;
  std::filesystem::rename(sibling.path, target, ec);
  if (ec) return tl::unexpected(CoreError::io(ec));
  // The rename itself must survive a power cut, not only the data.
  KDX_TRY(sync_parent_folder(target).map_error(as_core));
  return sibling.sha256;
}

CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  // Views the text's own bytes as unsigned bytes; nothing is converted.
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

CoreResult<std::string> copy_verified(const std::filesystem::path& source, const std::filesystem::path& target,
                                      std::optional<std::string_view> expected_sha256) {
  KDX_TRY(create_parent_folders(target));
  auto input = KDX_TRY(InputFile::open(source).map_error(as_core));
  auto output = KDX_TRY(OutputFile::create(target).map_error(as_core));
  Sha256 running;
  std::vector<std::uint8_t> buffer(65536);
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t n = KDX_TRY(input.read(buffer).map_error(as_core));
    // A read of zero bytes marks the end of the source.
    if (n == 0) break;
    auto chunk = std::span<const std::uint8_t>(buffer.data(), n);
    running.update(chunk);
    KDX_TRY(output.write(chunk).map_error(as_core));
    copied += n;
  }
  KDX_TRY(output.sync().map_error(as_core));
  KDX_TRY(output.close().map_error(as_core));
  KDX_TRY(sync_parent_folder(target).map_error(as_core));
  std::string computed = running.finish_hex();
  // When no digest is given, the hash taken while streaming serves as the expected value. The
  // reread then confirms that the disk holds what was streamed.
  std::string expected = expected_sha256 ? std::string(*expected_sha256) : computed;
  auto back = KDX_TRY(hash_file_sha256(target));
  // The length check comes before the case-insensitive comparison, so an uppercase expected digest
  // still matches the lowercase reread. The reread digest is the one returned.
  if (back.size == copied && expected.size() == back.sha256.size() && digest_eq_ignore_ascii_case(expected, back.sha256))
    return back.sha256;
  // The copy was written under its final name, so a failed check deletes the target itself.
  remove_quietly(target);
  return tl::unexpected(CoreError::integrity_mismatch(target.string(), expected, back.sha256));
}

}  // namespace kdx
