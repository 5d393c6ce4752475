/*
 * Backs Sha256 and md5_of_bytes with OpenSSL's EVP digest interface; each Sha256 owns one EVP
 * context, freed when its State is destroyed.
 */
#include <openssl/evp.h>

#include "base/digest.hpp"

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
  // Empty input is skipped without calling OpenSSL.
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, out.data(), &len);
  return out;
}

Md5Digest md5_of_bytes(std::span<const std::uint8_t> bytes) {
  Md5Digest out{};
  unsigned int len = 0;
  // The one-shot EVP_Digest call hashes the whole span in a single step.
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr);
  return out;
}

}  // namespace kdx
