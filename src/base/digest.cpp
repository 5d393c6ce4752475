#include "base/digest.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "base/file.hpp"
#include "base/hex.hpp"

namespace kdx {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &len);
  return out;
}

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

Md5Digest md5_of_bytes(std::span<const std::uint8_t> bytes) {
  Md5Digest out{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr);
  return out;
}

tl::expected<FileDigest, std::error_code> sha256_of_file(const std::filesystem::path& path) {
  auto file = InputFile::open(path);
  if (!file) return tl::unexpected(file.error());
  Sha256 h;
  std::vector<std::uint8_t> buffer(1 << 20);
  FileDigest out;
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return tl::unexpected(n.error());
    if (*n == 0) break;
    h.update(std::span(buffer.data(), *n));
    out.size += *n;
  }
  out.sha256 = h.finish_hex();
  return out;
}

}  // namespace kdx
