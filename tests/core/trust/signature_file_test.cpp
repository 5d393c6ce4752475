/*
 * Checks verify_signature_file, which takes the raw manifest bytes and the raw text of a
 * signature.sig record, reads the record as JSON and returns either a SignatureStatus verdict or a
 * CoreError. A good signature whose key is in the given list becomes OfficialVerified, and any
 * other good signature becomes CommunitySigned, each carrying the signer text unchanged and the
 * key fingerprint. Every fault in reading the record comes back as SignatureTampered, the same
 * kind as a failed cryptographic check. The Wycheproof runner feeds external Ed25519 vectors
 * through this same path.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "core/json/reader.hpp"
#include "core/trust/signature.hpp"
#include "support/byte_span.hpp"
#include "support/files.hpp"
#include "support/json_members.hpp"
#include "support/test_keys.hpp"
#include "support/testdata.hpp"

namespace kdx {
namespace {

using test::byte_span;

using test::JsonMembers;
using test::json_quoted;

// Wraps both strings as byte spans. The key list defaults to empty, so with no list every good
// signature is judged CommunitySigned.
CoreResult<SignatureStatus> verify(std::string_view manifest, std::string_view record,
                                   std::span<const std::string> keys = {}) {
  return verify_signature_file(byte_span(manifest), byte_span(record), keys);
}

// The signature covers these exact bytes, trailing newline included, so any record built over a
// different text fails.
const std::string kManifest = "{\n  \"stage_id\": \"col_de_turini\"\n}\n";

TEST(SignatureFileVerification, SignedRecordsGiveTheirVerdict) {
  const auto official = test::test_key(11);
  const auto community = test::test_key(12);
  const std::vector<std::string> keys = {official.public_hex()};
  EXPECT_EQ(verify(kManifest, test::signature_record(official, kManifest, "Brightpine"), keys),
            SignatureStatus(OfficialVerified{"Brightpine", key_fingerprint(official.public_key)}));
  // The signer is returned exactly as written, with its surrounding spaces kept.
  EXPECT_EQ(verify(kManifest, test::signature_record(community, kManifest, "  Someone  "), keys),
            SignatureStatus(CommunitySigned{"  Someone  ", key_fingerprint(community.public_key)}));
}

TEST(SignatureFileVerification, RecordReadingFaultsAreMalformedRecords) {
  const auto key = test::test_key(13);
  const JsonMembers record = {{"format_version", "1"},
                              {"algorithm", json_quoted("ed25519")},
                              {"signer", json_quoted("Test")},
                              {"public_key", json_quoted(key.public_hex())},
                              {"signature", json_quoted(test::sign_hex(key, kManifest))}};
  // An unknown extra member is accepted, and so is the array form that lists the five values in
  // field order.
  EXPECT_TRUE(verify(kManifest, record.plus("comment", R"({"any":["thing"]})").text()));
  EXPECT_TRUE(verify(kManifest, record.array_text()));

  struct Case {
    std::string text;
    std::string reason;
  };
  // Each reason is compared only as a prefix of the error text. This lets the missing-field case
  // end at any column number.
  const Case cases[] = {
      {"<not json>", "malformed signature.sig JSON: expected value at line 1 column 1"},
      {record.without("signature"), "malformed signature.sig JSON: missing field `signature` at line 1 column "},
      {record.with("format_version", json_quoted("1")), "malformed signature.sig JSON: invalid type: string \"1\", expected u32"},
      {record.plus("signer", json_quoted("Again")), "malformed signature.sig JSON: duplicate field `signer`"},
      {record.text() + "\n{}", "malformed signature.sig JSON: trailing characters"},
      {record.without("signature").array_text(),
       "malformed signature.sig JSON: invalid length 4, expected struct SignatureFile with 5 elements"},
      {R"("ed25519")", "malformed signature.sig JSON: invalid type: string \"ed25519\", expected struct SignatureFile"},
      {record.with("format_version", "2").with("algorithm", json_quoted("x")), "unsupported signature format_version 2"},
  };
  for (const auto& c : cases) {
    const auto status = verify(kManifest, c.text);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().kind, CoreError::Kind::SignatureTampered) << c.text;
    EXPECT_EQ(status.error().text.substr(0, c.reason.size()), c.reason) << c.text;
  }
}

TEST(SignatureFileVerification, CatalogFailuresStillNameTheManifest) {
  const auto key = test::test_key(14);
  const std::string catalog = R"({"schema":"kdx_trust_catalog/1"})";
  // The manifest is the signed catalog plus one trailing space, so verification fails, yet the
  // message still names manifest.json.
  const auto status = verify(catalog + " ", test::signature_record(key, catalog));
  ASSERT_FALSE(status);
  // message() puts the install-blocked banner in front of the error text.
  EXPECT_EQ(status.error().message(),
            "SIGNATURE TAMPERED \xE2\x80\x94 INSTALL BLOCKED: Ed25519 cryptographic signature verification failed "
            "against manifest.json");
}

// Runs every vector of a Wycheproof Ed25519 file, wrapped in a signature record: the valid ones
// verify as a community signature, the invalid ones are tampered. libsodium judges the key more
// strictly than "decodes to a curve point" (it refuses small-order and mixed-order keys and
// non-canonical encodings); no vector of these files depends on that.
void run_wycheproof(std::string_view file) {
  const std::string text = test::read_text_file(test::testdata_dir() / file);
  JsonReader reader(text);
  const auto root = reader.read_value();
  ASSERT_TRUE(root) << root.error().message();
  const JsonValue* groups = root->find("testGroups");
  ASSERT_TRUE(groups);
  std::size_t valid = 0, invalid = 0;
  for (const JsonValue& group : groups->items) {
    // Vector groups hold their key under either "publicKey" or "key"; whichever is present must
    // have a "pk" member.
    const JsonValue* key = group.find("publicKey") ? group.find("publicKey") : group.find("key");
    ASSERT_TRUE(key && key->find("pk"));
    for (const JsonValue& vector : group.find("tests")->items) {
      // The doubled braces are literal braces in fmt's format string; the two {} slots receive the
      // key hex and the signature hex.
      const std::string record = fmt::format(
          R"({{"format_version":1,"algorithm":"ed25519","signer":"wycheproof","public_key":"{}","signature":"{}"}})",
          key->find("pk")->text, vector.find("sig")->text);
      // The message is the decoded bytes of "msg", not its hex text.
      const auto message = from_hex(vector.find("msg")->text);
      ASSERT_TRUE(message);
      // No official keys are given, so a valid vector can only yield CommunitySigned.
      const auto status = verify_signature_file(*message, byte_span(record), {});
      const auto id = vector.find("tcId")->unsigned_value;
      if (vector.find("result")->text == "valid") {
        ++valid;
        EXPECT_TRUE(status && std::holds_alternative<CommunitySigned>(*status)) << file << " tcId " << id;
      } else {
        ++invalid;
        ASSERT_FALSE(status) << file << " tcId " << id;
        EXPECT_EQ(status.error().kind, CoreError::Kind::SignatureTampered) << file << " tcId " << id;
      }
    }
  }
  // Matching the file's own count proves that no vector was skipped, and the two checks below
  // prove that both outcomes were exercised.
  EXPECT_EQ(valid + invalid, root->find("numberOfTests")->unsigned_value) << file;
  EXPECT_GT(valid, 0u);
  EXPECT_GT(invalid, 0u);
}

TEST(SignatureFileVerification, WycheproofVectors) {
  KDX_REQUIRE_TESTDATA("wycheproof_ed25519_test.json");
  run_wycheproof("wycheproof_ed25519_test.json");
}

TEST(SignatureFileVerification, WycheproofLegacyVectors) {
  KDX_REQUIRE_TESTDATA("wycheproof_eddsa_test_legacy.json");
  run_wycheproof("wycheproof_eddsa_test_legacy.json");
}

}  // namespace
}  // namespace kdx
