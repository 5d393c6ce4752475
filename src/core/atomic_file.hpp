#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/file_ops.hpp"

namespace kdx {

// Size in bytes and lower-case hexadecimal SHA-256 of a file, read in one streamed pass.
struct HashedFile {
  std::uint64_t size = 0;
  std::string sha256;
};
CoreResult<HashedFile> hash_file_sha256(const std::filesystem::path& path);
CoreResult<HashedFile> hash_file_sha256(FileOps& ops, const std::filesystem::path& path);

// Writes `bytes` to a temporary sibling, syncs it, reads it back and compares size and SHA-256,
// renames it over `target` and syncs the folder. Returns the SHA-256 hex of the bytes. A write or
// rename that fails deletes the temporary and leaves the target as it was.
CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
CoreResult<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text);
CoreResult<std::string> write_file_atomic(FileOps& ops, const std::filesystem::path& target,
                                          std::span<const std::uint8_t> bytes);

// The first half of write_file_atomic: creates the target's folders, writes `bytes` to a fresh
// temporary sibling, syncs it and checks it read back against `expected_sha256` (deleting it when
// any of that fails). Returns the temporary's path; the caller renames it into place.
CoreResult<std::filesystem::path> write_verified_sibling(FileOps& ops, const std::filesystem::path& target,
                                                         std::span<const std::uint8_t> bytes,
                                                         const std::string& expected_sha256);

// Streams `source` into `target` while hashing, syncs it and its folder, reads it back and checks
// it against `expected_sha256` (any letter case; the digest computed while copying when absent).
// Returns the SHA-256 hex of the target as read back.
CoreResult<std::string> copy_verified(const std::filesystem::path& source, const std::filesystem::path& target,
                                      std::optional<std::string_view> expected_sha256 = std::nullopt);
CoreResult<std::string> copy_verified(FileOps& ops, const std::filesystem::path& source,
                                      const std::filesystem::path& target,
                                      std::optional<std::string_view> expected_sha256 = std::nullopt);

}  // namespace kdx
