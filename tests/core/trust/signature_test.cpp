/*
 * Checks check_signature_file on an already parsed SignatureFile against the manifest bytes and a
 * list of official key hexes. The tests pin how key and signature text is normalised, the limits
 * on the signer, and the fixed order in which faults are detected, since only the first fault is
 * reported. They also cover sensitivity to every single byte and is_official_key matching. Each
 * case starts from a correctly signed record and changes one or two fields.
 */
#include "core/trust/signature.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <sodium.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "support/byte_span.hpp"
#include "support/test_keys.hpp"

namespace kdx {
namespace {

using test::byte_span;

// This manifest has no trailing newline, and every signature in this file covers exactly these
// bytes.
const std::string kManifest = "{\n  \"stage_id\": \"col_de_turini\"\n}";

// Builds a valid format-1 Ed25519 record signed by key over message, so that each test can break a
// single field.
SignatureFile signed_record(const test::TestKey& key, std::string_view message = kManifest) {
  return SignatureFile{1, "ed25519", "Test Signer", key.public_hex(), test::sign_hex(key, message)};
}

TEST(SignatureCheck, OfficialOrCommunityByTheKeyList) {
  const auto official = test::test_key(1);
  const auto community = test::test_key(2);
  const std::vector<std::string> keys = {official.public_hex()};

  const auto a = check_signature_file(signed_record(official), byte_span(kManifest), keys);
  ASSERT_TRUE(a) << a.error().message();
  // The official fingerprint is expected to equal the SHA-256 hex of the raw 32-byte public key.
  EXPECT_EQ(*a, SignatureStatus(OfficialVerified{"Test Signer", sha256_hex(official.public_key)}));

  const auto b = check_signature_file(signed_record(community), byte_span(kManifest), keys);
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_EQ(*b, SignatureStatus(CommunitySigned{"Test Signer", key_fingerprint(community.public_key)}));
}

TEST(SignatureCheck, KeyTextFormsAndSignerLimits) {
  const auto key = test::test_key(7);
  const std::vector<std::string> keys = {key.public_hex()};
  const SignatureStatus official{OfficialVerified{"Test Signer", sha256_hex(key.public_key)}};
  struct Case {
    const char* name;
    std::function<void(SignatureFile&)> change;
    SignatureStatus expected;
  };
  std::string upper = key.public_hex();
  // The cast to unsigned char keeps std::toupper defined for every byte value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The key and signature text is trimmed of surrounding whitespace, including line breaks and
  // Unicode spaces such as U+2003 and U+00A0. Hex case is ignored, even for the official-key
  // match, and the algorithm name is compared without regard to case. A signer of up to 128 bytes
  // is accepted and stored untrimmed.
  const Case cases[] = {
      {"upper-case key is the same official key", [&](auto& r) { r.public_key = upper; }, official},
      {"key with a line break after it", [](auto& r) { r.public_key += "\n"; }, official},
      {"key and signature between Unicode spaces",
       [](auto& r) {
         r.public_key = "\u2003" + r.public_key + " ";
         r.signature = "\t" + r.signature + "\u00A0";
       },
       official},
      {"algorithm in capitals", [](auto& r) { r.algorithm = "ED25519"; }, official},
      {"signer of 128 bytes", [](auto& r) { r.signer = std::string(128, 's'); },
       OfficialVerified{std::string(128, 's'), sha256_hex(key.public_key)}},
      {"signer kept with its spaces", [](auto& r) { r.signer = "  Maker  "; },
       OfficialVerified{"  Maker  ", sha256_hex(key.public_key)}},
  };
  for (const auto& c : cases) {
    SignatureFile record = signed_record(key);
    c.change(record);
    const auto status = check_signature_file(record, byte_span(kManifest), keys);
    ASSERT_TRUE(status) << c.name << ": " << status.error().message();
    EXPECT_EQ(*status, c.expected) << c.name;
  }
}

// Shared by the small-order case and the mixed-order case, which must fail with identical text.
const std::string kOrderReason =
    "invalid Ed25519 public key: signature error: Edwards point has small order, lies outside the prime-order "
    "subgroup or is not canonical";

// A curve point outside the prime-order subgroup: the key plus a point of order 8.
std::string mixed_order_key(const test::TestKey& key) {
  // crypto_core_ed25519_add returns 0 on success. The sum still decodes to a valid curve point, so
  // only the subgroup check can reject it.
  const auto order8 = *from_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
  std::array<std::uint8_t, 32> sum{};
  EXPECT_EQ(crypto_core_ed25519_add(sum.data(), key.public_key.data(), order8.data()), 0);
  return to_hex(sum);
}

// The cases follow the order of the checks: version, algorithm, signer, key hex, key length, key
// point, signature hex, signature length, and finally verification. The two cases that carry two
// faults confirm which check fires first.
TEST(SignatureCheck, EveryFaultInItsOrder) {
  const auto key = test::test_key(3);
  const std::string sig = test::sign_hex(key, kManifest);
  // A point that does not decompress and one of small order (the neutral element).
  const std::string not_a_point = "0200000000000000000000000000000000000000000000000000000000000000";
  const std::string small_order = "0100000000000000000000000000000000000000000000000000000000000000";
  struct Case {
    const char* name;
    std::function<void(SignatureFile&)> change;
    std::string reason;
  };
  // Version 2 wins over the bad algorithm because the version is checked first.
  const Case cases[] = {
      {"format version 2 reported before a bad algorithm",
       [](auto& r) {
         r.format_version = 2;
         r.algorithm = "rsa";
       },
       "unsupported signature format_version 2"},
      {"algorithm with trailing space", [](auto& r) { r.algorithm = "ed25519 "; },
       "unsupported signature algorithm 'ed25519 '"},
      {"algorithm of another name", [](auto& r) { r.algorithm = "Ed448"; }, "unsupported signature algorithm 'Ed448'"},
      {"signer of spaces", [](auto& r) { r.signer = " \t\u3000 "; }, "invalid or empty signer field in signature.sig"},
      {"signer empty", [](auto& r) { r.signer = ""; }, "invalid or empty signer field in signature.sig"},
      {"signer of 129 bytes", [](auto& r) { r.signer = std::string(129, 's'); },
       "invalid or empty signer field in signature.sig"},
      {"key of 63 digits", [](auto& r) { r.public_key.pop_back(); },
       "invalid public_key hex in signature.sig: Odd number of digits"},
      {"key with odd length and a bad digit", [](auto& r) { r.public_key = "zzz"; },
       "invalid public_key hex in signature.sig: Odd number of digits"},
      {"key with a bad digit", [](auto& r) { r.public_key[5] = 'g'; },
       "invalid public_key hex in signature.sig: Invalid character 'g' at position 5"},
      {"key with a multi-byte character", [](auto& r) { r.public_key = " 00\xC3\xA9" + r.public_key.substr(4); },
       "invalid public_key hex in signature.sig: Invalid character '\xC3\xA9' at position 2"},
      {"key with a broken UTF-8 sequence", [](auto& r) { r.public_key = "0\xC3" + r.public_key.substr(2); },
       "invalid public_key hex in signature.sig: Invalid character '\xEF\xBF\xBD' at position 1"},
      {"key of 62 digits", [](auto& r) { r.public_key.resize(62); }, "public_key in signature.sig must be 32 bytes"},
      {"key of 66 digits", [](auto& r) { r.public_key += "00"; }, "public_key in signature.sig must be 32 bytes"},
      {"key that is no curve point", [&](auto& r) { r.public_key = not_a_point; },
       "invalid Ed25519 public key: signature error: Cannot decompress Edwards point"},
      {"key of small order", [&](auto& r) { r.public_key = small_order; }, kOrderReason},
      {"key with a torsion component", [&](auto& r) { r.public_key = mixed_order_key(key); }, kOrderReason},
      {"key checked before the signature text",
       [](auto& r) {
         r.public_key.resize(62);
         r.signature = "xyz";
       },
       "public_key in signature.sig must be 32 bytes"},
      {"signature with odd length", [](auto& r) { r.signature += "0"; },
       "invalid signature hex in signature.sig: Odd number of digits"},
      {"signature with a bad digit", [](auto& r) { r.signature[0] = '-'; },
       "invalid signature hex in signature.sig: Invalid character '-' at position 0"},
      {"signature of 63 bytes", [](auto& r) { r.signature.resize(126); }, "signature in signature.sig must be 64 bytes"},
      {"signature of another message", [&](auto& r) { r.signature = test::sign_hex(key, kManifest + "\n"); },
       "Ed25519 cryptographic signature verification failed against manifest.json"},
      {"signature by another key", [&](auto& r) { r.signature = test::sign_hex(test::test_key(4), kManifest); },
       "Ed25519 cryptographic signature verification failed against manifest.json"},
  };
  // Each case gets a fresh record and an empty key list, so the only result that could pass is a
  // community verdict.
  for (const auto& c : cases) {
    SignatureFile record = signed_record(key);
    c.change(record);
    const auto status = check_signature_file(record, byte_span(kManifest), {});
    ASSERT_FALSE(status) << c.name;
    // Compares the whole error, both kind and text, against the factory's result.
    EXPECT_EQ(status.error(), CoreError::signature_tampered(c.reason)) << c.name;
  }
}

// Tries every position in the text, changing one byte at a time.
TEST(SignatureCheck, AnyChangedByteOfTheSignedFileFails) {
  const auto key = test::test_key(5);
  const SignatureFile record = signed_record(key);
  for (std::size_t i = 0; i < kManifest.size(); ++i) {
    std::string changed = kManifest;
    // A space becomes a tab and any other byte becomes a space, so the byte always changes. For
    // example, position 0 turns '{' into ' '.
    changed[i] = changed[i] == ' ' ? '\t' : ' ';
    const auto status = check_signature_file(record, byte_span(changed), {});
    ASSERT_FALSE(status) << i;
    EXPECT_EQ(status.error().text, "Ed25519 cryptographic signature verification failed against manifest.json");
  }
  // CRLF line endings are not normalised, so a file converted to them no longer verifies.
  const std::string crlf = "{\r\n  \"stage_id\": \"col_de_turini\"\r\n}";
  EXPECT_FALSE(check_signature_file(record, byte_span(crlf), {}));
}

// RFC 8032, section 7.1, test 1: the empty message.
TEST(SignatureCheck, Rfc8032TestOne) {
  const SignatureFile record{1, "ed25519", "RFC 8032",
                             "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
                             "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
                             "46bd25bf5f0595bbe24655141438e7a100b"};
  const std::vector<std::string> keys = {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"};
  // {} is an empty span, so the signed message here is zero bytes long.
  const auto status = check_signature_file(record, {}, keys);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(std::holds_alternative<OfficialVerified>(*status));
  // Appending even a single byte to the empty message makes the check fail.
  EXPECT_FALSE(check_signature_file(record, byte_span("x"), keys));
}

TEST(SignatureCheck, OfficialKeyMatchIgnoresAsciiCaseOnly) {
  // The key matches only when it equals a list entry in full, ignoring case. Prefixes and
  // extensions do not match, and an empty list matches nothing.
  const std::vector<std::string> keys = {"abcdef", "0123"};
  EXPECT_TRUE(is_official_key(keys, "ABCDEF"));
  EXPECT_TRUE(is_official_key(keys, "0123"));
  EXPECT_FALSE(is_official_key(keys, "abcde"));
  EXPECT_FALSE(is_official_key(keys, "abcdef0"));
  EXPECT_FALSE(is_official_key({}, "abcdef"));
}

}  // namespace
}  // namespace kdx
