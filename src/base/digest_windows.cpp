#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "base/digest.hpp"

namespace kdx {

namespace {

// An algorithm provider of the system's CNG, opened once for the process and shared by every
// hash (CNG allows that across threads). A system without SHA-256 or MD5 cannot run the program.
BCRYPT_ALG_HANDLE open_provider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0))) std::abort();
  return provider;
}

BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = open_provider(BCRYPT_SHA256_ALGORITHM);
  return provider;
}

BCRYPT_ALG_HANDLE md5_provider() {
  static const BCRYPT_ALG_HANDLE provider = open_provider(BCRYPT_MD5_ALGORITHM);
  return provider;
}

// One running hash; the object memory is CNG's own.
class CngHash {
 public:
  explicit CngHash(BCRYPT_ALG_HANDLE provider) {
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash_, nullptr, 0, nullptr, 0, 0))) std::abort();
  }
  CngHash(const CngHash&) = delete;
  CngHash& operator=(const CngHash&) = delete;
  ~CngHash() { ::BCryptDestroyHash(hash_); }

  void update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes at most 4 GiB at a time.
    constexpr std::size_t kMaxPiece = 1u << 30;
    while (!bytes.empty()) {
      const std::size_t piece = std::min(bytes.size(), kMaxPiece);
      ::BCryptHashData(hash_, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0);
      bytes = bytes.subspan(piece);
    }
  }

  template <std::size_t N>
  std::array<std::uint8_t, N> finish() {
    std::array<std::uint8_t, N> out{};
    ::BCryptFinishHash(hash_, out.data(), static_cast<ULONG>(out.size()), 0);
    return out;
  }

 private:
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

struct Sha256::State {
  CngHash hash{sha256_provider()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) { state_->hash.update(bytes); }

Sha256Digest Sha256::finish() { return state_->hash.finish<32>(); }

Md5Digest md5_of_bytes(std::span<const std::uint8_t> bytes) {
  CngHash hash(md5_provider());
  hash.update(bytes);
  return hash.finish<16>();
}

}  // namespace kdx
