/*
 * Derives Ed25519 key pairs from seeds with libsodium, so the same seed always gives the same
 * pair, and signs messages with them, returning hex text or a JSON signature record that holds the
 * signer, public key and signature.
 */
#include "support/test_keys.hpp"

#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>

#include "base/hex.hpp"

namespace kdx::test {

std::string TestKey::public_hex() const { return to_hex(public_key); }

TestKey test_key_from_seed(std::span<const std::uint8_t, 32> seed) {
  // sodium_init returns 1 when libsodium is already initialised and a negative value only on
  // failure, so calling it for every key is harmless.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  TestKey key;
  crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(), seed.data());
  return key;
}

TestKey test_key(std::uint8_t seed_byte) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(seed_byte);
  return test_key_from_seed(seed);
}

std::string sign_hex(const TestKey& key, std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret_key.data());
  return to_hex(signature);
}

std::string sign_hex(const TestKey& key, std::string_view message) {
  // The characters are reinterpreted as bytes, so the signature covers exactly the string's bytes.
  return sign_hex(key, {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
}

std::string signature_record(const TestKey& key, std::string_view message, std::string_view signer) {
  // Doubled braces are literal braces for fmt; the key and signature are hex, so only signer could
  // ever need escaping.
  return fmt::format(
      "{{\n  \"format_version\": 1,\n  \"algorithm\": \"ed25519\",\n  \"signer\": \"{}\",\n  \"public_key\": \"{}\",\n"
      "  \"signature\": \"{}\"\n}}",
      signer, key.public_hex(), sign_hex(key, message));
}

}  // namespace kdx::test
