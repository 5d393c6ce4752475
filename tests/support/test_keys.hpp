#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kdx::test {

// An Ed25519 key pair derived from a fixed seed, so no private key is ever committed.
struct TestKey {
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
  std::string public_hex() const;
};

// The key pair of a 32-byte seed whose every byte is `seed_byte`.
TestKey test_key(std::uint8_t seed_byte);
TestKey test_key_from_seed(std::span<const std::uint8_t, 32> seed);

// The detached signature of `message`, as lower-case hexadecimal.
std::string sign_hex(const TestKey& key, std::span<const std::uint8_t> message);
std::string sign_hex(const TestKey& key, std::string_view message);

// A signature record ("signature.sig") over `message`, as JSON text; `signer` is inserted as
// it is, so it must need no JSON escape.
std::string signature_record(const TestKey& key, std::string_view message, std::string_view signer = "Test Signer");

}  // namespace kdx::test
