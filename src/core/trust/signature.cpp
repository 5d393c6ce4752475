/*
 * Checks detached Ed25519 signature records with libsodium. verify_signature_file parses the
 * record and hands it to check_signature_file. That function tests the format version, the
 * algorithm name and the signer, then decodes and validates the key and the signature from hex,
 * and then verifies the signed bytes. Each failure becomes a signature-tampered error naming the
 * first fault. A passing record is official when its key text is in the given list, and
 * community-signed otherwise.
 */
#include "core/trust/signature.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/try.hpp"

namespace kdx {
namespace {

// The signer name may hold at most this many bytes; a longer one is refused as invalid.
constexpr std::size_t kMaxSignerBytes = 128;

tl::unexpected<CoreError> tampered(std::string reason) {
  return tl::unexpected(CoreError::signature_tampered(std::move(reason)));
}

// libsodium must be initialised once before use; sodium_init is idempotent and thread-safe.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Why `text` is not hexadecimal, quoting the whole offending character (never a lone byte of a
// multi-byte one: every byte before it is an ASCII digit, so it starts a character; a broken
// sequence is quoted as U+FFFD).
std::string hex_reason(std::string_view text, const HexError& error) {
  if (error.kind == HexError::Kind::OddLength) return error.message();
  // error.index is the first byte of the offending character, and next_code_point moves end past
  // the whole character. For "12é4" the index is 2 and end becomes 4, so both bytes of "é" are
  // quoted.
  std::size_t end = error.index;
  next_code_point(text, end);
  return fmt::format("Invalid character '{}' at position {}", utf8_lossy(text.substr(error.index, end - error.index)),
                     error.index);
}

// Decodes a trimmed hexadecimal member; `member` names it in the message.
CoreResult<std::vector<std::uint8_t>> decode_hex_member(std::string_view member, std::string_view value) {
  HexError error{};
  auto bytes = from_hex(value, &error);
  if (!bytes) return tampered(fmt::format("invalid {} hex in signature.sig: {}", member, hex_reason(value, error)));
  return std::move(*bytes);
}

// libsodium accepts only canonical encodings of points of the prime-order subgroup; the reason
// tells a text that is no curve point from one it refuses for its order or encoding.
std::string point_rejection_reason(const std::uint8_t* key) {
  std::array<std::uint8_t, crypto_core_ed25519_BYTES> sum{};
  // The addition only tests decoding: it returns nonzero when it cannot decode its input, and the
  // sum is discarded.
  if (crypto_core_ed25519_add(sum.data(), key, key) != 0) return "signature error: Cannot decompress Edwards point";
  return "signature error: Edwards point has small order, lies outside the prime-order subgroup or is not canonical";
}

CoreResult<std::array<std::uint8_t, 32>> checked_public_key(std::string_view text) {
  const auto bytes = KDX_TRY(decode_hex_member("public_key", trim_white_space(text)));
  if (bytes.size() != 32) return tampered("public_key in signature.sig must be 32 bytes");
  if (crypto_core_ed25519_is_valid_point(bytes.data()) != 1)
    return tampered(fmt::format("invalid Ed25519 public key: {}", point_rejection_reason(bytes.data())));
  std::array<std::uint8_t, 32> key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

CoreResult<std::array<std::uint8_t, 64>> checked_signature(std::string_view text) {
  const auto bytes = KDX_TRY(decode_hex_member("signature", trim_white_space(text)));
  if (bytes.size() != 64) return tampered("signature in signature.sig must be 64 bytes");
  std::array<std::uint8_t, 64> signature{};
  std::copy(bytes.begin(), bytes.end(), signature.begin());
  return signature;
}

}  // namespace

bool is_official_key(std::span<const std::string> official_keys, std::string_view key) {
  return std::any_of(official_keys.begin(), official_keys.end(), [&](const std::string& official) {
    return official.size() == key.size() && eq_ignore_ascii_case(official, key);
  });
}

std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key) { return sha256_hex(public_key); }

CoreResult<SignatureStatus> check_signature_file(const SignatureFile& record, std::span<const std::uint8_t> signed_bytes,
                                                 std::span<const std::string> official_keys) {
  // When libsodium cannot start, the check fails with the same text as a failed verification.
  if (!sodium_ready()) return tampered("Ed25519 cryptographic signature verification failed against manifest.json");
  if (record.format_version != 1)
    return tampered(fmt::format("unsupported signature format_version {}", record.format_version));
  // The size test makes the case-insensitive compare a match of exactly seven letters, so
  // "ED25519" passes and "ed25519x" does not.
  if (record.algorithm.size() != 7 || !eq_ignore_ascii_case(record.algorithm, "ed25519"))
    return tampered(fmt::format("unsupported signature algorithm '{}'", cut_for_message(record.algorithm)));
  // A signer made only of white space counts as empty, while the byte limit applies to the
  // untrimmed text.
  if (trim_white_space(record.signer).empty() || record.signer.size() > kMaxSignerBytes)
    return tampered("invalid or empty signer field in signature.sig");
  const auto key = KDX_TRY(checked_public_key(record.public_key));
  const auto signature = KDX_TRY(checked_signature(record.signature));
  // Verification covers signed_bytes exactly as given, so any changed byte fails here.
  if (crypto_sign_verify_detached(signature.data(), signed_bytes.data(), signed_bytes.size(), key.data()) != 0)
    return tampered("Ed25519 cryptographic signature verification failed against manifest.json");

  // The fingerprint hashes the decoded key bytes, so it does not change with the case or the
  // surrounding white space of the hex text.
  std::string fingerprint = key_fingerprint(key);
  // The key text is trimmed and lower-cased, and the match also ignores case. An upper-case key
  // text with a trailing newline therefore still matches its listed lower-case form.
  if (is_official_key(official_keys, ascii_lowercase(trim_white_space(record.public_key))))
    return OfficialVerified{record.signer, std::move(fingerprint)};
  return CommunitySigned{record.signer, std::move(fingerprint)};
}

CoreResult<SignatureStatus> verify_signature_file(std::span<const std::uint8_t> signed_bytes,
                                                  std::span<const std::uint8_t> record_bytes,
                                                  std::span<const std::string> official_keys) {
  const auto record = parse_signature_file(record_bytes);
  if (!record) return tampered("malformed signature.sig JSON: " + record.error().message());
  return check_signature_file(*record, signed_bytes, official_keys);
}

}  // namespace kdx
