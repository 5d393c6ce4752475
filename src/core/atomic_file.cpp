/*
 * Writes and copies files with checks so that a failure is reported rather than leaving unchecked
 * content. write_file_atomic hashes the bytes, has write_verified_sibling write, sync and re-read
 * them in a temporary sibling, then renames it over the target and syncs the folder. copy_verified
 * streams the source into the target through stream_hashed, hashing as it writes, then re-reads
 * the target. Every file step goes through FileOps, and every error is tagged with the path it
 * concerns through io_error_at.
 */
#include "core/atomic_file.hpp"

#include "base/digest.hpp"
#include "base/path_text.hpp"
#include "base/sibling.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

// 64 KiB per read; stream_hashed keeps the buffer on its own stack.
constexpr std::size_t kChunk = 65536;

CoreResult<void> create_parent_folders(FileOps& ops, const std::filesystem::path& target) {
  auto parent = target.parent_path();
  // A bare file name has no parent folder to create.
  if (parent.empty()) return {};
  return ops.create_folders(parent).map_error(io_error_at(parent));
}

// The removal result is ignored so that cleanup after a failure never replaces the error being
// returned.
void remove_quietly(FileOps& ops, const std::filesystem::path& path) { (void)ops.remove(path); }

// Reads a file to its end in chunks, hashing each and handing it to `each_chunk`.
template <typename EachChunk>
CoreResult<HashedFile> stream_hashed(FileOpsInput& input, const std::filesystem::path& path, EachChunk&& each_chunk) {
  Sha256 running;
  std::uint8_t buffer[kChunk];  // every byte used is read first
  std::uint64_t size = 0;
  for (;;) {
    // A read of 0 bytes marks the end of the file.
    std::size_t n = KDX_TRY(input.read(buffer).map_error(io_error_at(path)));
    if (n == 0) return HashedFile{size, running.finish_hex()};
    auto chunk = std::span<const std::uint8_t>(buffer, n);
    running.update(chunk);
    // A callback error ends the pass, so size counts only the chunks handed on in full.
    KDX_TRY(each_chunk(chunk));
    size += n;
  }
}

}  // namespace

CoreResult<HashedFile> hash_file_sha256(FileOps& ops, const std::filesystem::path& path) {
  auto input = KDX_TRY(ops.open_read(path).map_error(io_error_at(path)));
  // A callback that accepts every chunk turns the streaming pass into hashing alone.
  return stream_hashed(input, path, [](std::span<const std::uint8_t>) -> CoreResult<void> { return {}; });
}

CoreResult<HashedFile> hash_file_sha256(const std::filesystem::path& path) {
  return hash_file_sha256(real_file_ops(), path);
}

namespace {

// Writes, syncs and reads back `temp`; whatever fails, the caller removes it.
CoreResult<void> write_and_verify(FileOps& ops, const std::filesystem::path& temp, std::span<const std::uint8_t> bytes,
                                  const std::string& expected_sha256) {
  const auto at_temp = io_error_at(temp);
  {
    auto file = KDX_TRY(ops.create_file(temp).map_error(at_temp));
    KDX_TRY(file.write(bytes).map_error(at_temp));
    KDX_TRY(file.sync().map_error(at_temp));
    KDX_TRY(file.close().map_error(at_temp));
  }
  auto back = KDX_TRY(hash_file_sha256(ops, temp));
  // Both size and digest must match the bytes that were meant to be written.
  if (back.size != bytes.size() || back.sha256 != expected_sha256)
    return tl::unexpected(CoreError::integrity_mismatch(path_to_utf8(temp), expected_sha256, back.sha256));
  return {};
}

}  // namespace

CoreResult<std::filesystem::path> write_verified_sibling(FileOps& ops, const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes,
                                                         const std::string& expected_sha256) {
  KDX_TRY(create_parent_folders(ops, target));
  auto temp = temp_sibling_path(target);
  // A temporary that will never be renamed must not pile up beside the target.
  if (auto written = write_and_verify(ops, temp, bytes, expected_sha256); !written) {
    remove_quietly(ops, temp);
    return tl::unexpected(std::move(written.error()));
  }
  return temp;
}

CoreResult<std::string> write_file_atomic(FileOps& ops, const std::filesystem::path& target,
                                          std::span<const std::uint8_t> bytes) {
  std::string expected = sha256_hex(bytes);
  auto temp = KDX_TRY(write_verified_sibling(ops, target, bytes, expected));
  // If the rename fails, the verified temporary is removed so it does not remain beside the
  // target.
  if (auto renamed = ops.rename(temp, target); !renamed) {
    remove_quietly(ops, temp);
    return tl::unexpected(CoreError::io_at(target, renamed.error()));
  }
  // The rename itself must survive a power cut, not only the data.
  KDX_TRY(sync_parent_folder(ops, target).map_error(io_error_at(target.parent_path())));
  return expected;
}

CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  return write_file_atomic(real_file_ops(), target, bytes);
}

CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

CoreResult<std::string> copy_verified(FileOps& ops, const std::filesystem::path& source,
                                      const std::filesystem::path& target,
                                      std::optional<std::string_view> expected_sha256) {
  KDX_TRY(create_parent_folders(ops, target));
  const auto target_error = io_error_at(target);
  auto input = KDX_TRY(ops.open_read(source).map_error(io_error_at(source)));
  // The target is written directly, not through a temporary sibling.
  auto output = KDX_TRY(ops.create_file(target).map_error(target_error));
  auto copied = KDX_TRY(stream_hashed(input, source, [&](std::span<const std::uint8_t> chunk) {
    return output.write(chunk).map_error(target_error);
  }));
  KDX_TRY(output.sync().map_error(target_error));
  KDX_TRY(output.close().map_error(target_error));
  KDX_TRY(sync_parent_folder(ops, target).map_error(io_error_at(target.parent_path())));
  // Without a given digest, the re-read is checked against the digest computed while copying,
  // which catches content that changed between the write and the re-read.
  std::string expected = expected_sha256 ? std::string(*expected_sha256) : copied.sha256;
  auto back = KDX_TRY(hash_file_sha256(ops, target));
  // Upper-case expected digests are accepted; the value returned is the digest as read back.
  if (back.size == copied.size && expected.size() == back.sha256.size() && digest_eq_ignore_ascii_case(expected, back.sha256))
    return back.sha256;
  // A target that fails the check is deleted before the error is returned.
  remove_quietly(ops, target);
  return tl::unexpected(CoreError::integrity_mismatch(path_to_utf8(target), expected, back.sha256));
}

CoreResult<std::string> copy_verified(const std::filesystem::path& source, const std::filesystem::path& target,
                                      std::optional<std::string_view> expected_sha256) {
  return copy_verified(real_file_ops(), source, target, expected_sha256);
}

}  // namespace kdx
