#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace kdx {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Md5Digest = std::array<std::uint8_t, 16>;

// Running SHA-256, by the system's own library: OpenSSL on Linux (hardware-accelerated where the
// processor offers it), CNG on Windows.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view text) { update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  Sha256Digest finish();
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest sha256_of_bytes(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

Md5Digest md5_of_bytes(std::span<const std::uint8_t> bytes);

// Size and lower-case hexadecimal SHA-256 of a file's content, read in one streamed pass.
struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};
tl::expected<FileDigest, std::error_code> sha256_of_file(const std::filesystem::path& path);

}  // namespace kdx
