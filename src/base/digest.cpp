/*
 * Builds the one-shot and file hashing helpers on the running Sha256, and turns digests into
 * hexadecimal text.
 */
#include "base/digest.hpp"

#include <vector>

#include "base/file.hpp"
#include "base/hex.hpp"

namespace kdx {

std::string Sha256::finish_hex() { return to_hex(finish()); }

Sha256Digest sha256_of_bytes(std::span<const std::uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return to_hex(sha256_of_bytes(bytes)); }

std::string sha256_hex(std::string_view text) {
  return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

tl::expected<FileDigest, std::error_code> sha256_of_file(const std::filesystem::path& path) {
  auto file = InputFile::open(path);
  if (!file) return tl::unexpected(file.error());
  Sha256 h;
  // A 1 MiB buffer: the file is hashed piece by piece and never held whole.
  std::vector<std::uint8_t> buffer(1 << 20);
  FileDigest out;
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return tl::unexpected(n.error());
    // A read of zero bytes ends the file.
    if (*n == 0) break;
    h.update(std::span(buffer.data(), *n));
    // The size counts the bytes actually read.
    out.size += *n;
  }
  out.sha256 = h.finish_hex();
  return out;
}

}  // namespace kdx
