/*
 * Checks reading and checking the signed trust catalog, and the decisions made from it.
 * verify_trust_catalog takes the catalog bytes, the detached signature and the accepted public
 * keys. It refuses in a fixed order of size, signature, JSON, schema and digest checks. Tests then
 * use a verified catalog to decide a pack's status from its digest, find approved entries, pick
 * the latest build per stage, and load a cached pair from a folder. The fixture signs texts with
 * an official or a stranger's test key and verifies against the official key alone, and a last
 * test checks the shape of the built-in constants.
 */
#include "core/trust/catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/trust/catalog_data.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"

namespace kdx {
namespace {

// Digests are 64 hex characters, the length the catalog requires of every approved and revoked
// entry.
const std::string kPackDigest = std::string(64, 'a');
const std::string kOtherDigest = std::string(64, 'b');
const std::string kRevokedDigest = std::string(64, 'c');

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Fields are pasted in without escaping, so callers must pass text that needs none.
std::string entry_json(std::string_view stage_id, std::string_view version, std::string_view sha256,
                       std::string_view title = "Col Stage") {
  return "{\"stage_id\":\"" + std::string(stage_id) + "\",\"rally_id\":\"alps\",\"version\":\"" + std::string(version) +
         "\",\"sha256\":\"" + std::string(sha256) + "\",\"title\":\"" + std::string(title) +
         "\",\"maker\":\"Stage Works\"}";
}

// A well-formed catalog: one approved pack and one revoked digest.
std::string catalog_json(std::string_view updated = "2026-03-01T10:00:00Z") {
  // kPackDigest is the one approved pack and kRevokedDigest the one revoked digest; the verdict
  // tests rely on both.
  return "{\n  \"schema\": \"kdx_trust_catalog/1\",\n  \"updated_utc\": \"" + std::string(updated) +
         "\",\n  \"approved\": [" + entry_json("col_stage", "b3-20260101-1200", kPackDigest) +
         "],\n  \"revoked_sha256\": [\"" + kRevokedDigest + "\"]\n}\n";
}

// The catalog and its detached signature record, as the maker serves them.
struct SignedCatalog {
  Bytes catalog;
  Bytes signature;
};

class TrustCatalogTest : public ::testing::Test {
 protected:
  SignedCatalog sign(std::string_view catalog, const test::TestKey& key) const {
    return {bytes_of(catalog), bytes_of(test::signature_record(key, catalog, "Brightpine"))};
  }
  SignedCatalog sign(std::string_view catalog) const { return sign(catalog, official_); }

  // Verifies against keys_ only, so any pair signed by stranger_ is refused.
  CoreResult<TrustCatalog> verify(const SignedCatalog& pair) const {
    return verify_trust_catalog(pair.catalog, pair.signature, keys_);
  }

  test::TestKey official_ = test::test_key(0x51);
  test::TestKey stranger_ = test::test_key(0x52);
  std::vector<std::string> keys_{official_.public_hex()};
};

TEST_F(TrustCatalogTest, VerifiesASignedCatalogAndReadsItsMembers) {
  auto catalog = verify(sign(catalog_json()));
  ASSERT_TRUE(catalog) << catalog.error().message();
  EXPECT_EQ(catalog->schema, "kdx_trust_catalog/1");
  EXPECT_EQ(catalog->updated_utc, "2026-03-01T10:00:00Z");
  ASSERT_EQ(catalog->approved.size(), 1u);
  EXPECT_EQ(catalog->approved[0],
            (TrustCatalogEntry{"col_stage", "alps", "b3-20260101-1200", kPackDigest, "Col Stage", "Stage Works",
                               std::nullopt, std::nullopt}));
  EXPECT_EQ(catalog->revoked_sha256, std::vector<std::string>{kRevokedDigest});
}

TEST_F(TrustCatalogTest, ReadsTheShortAndArrayForms) {
  struct Case {
    const char* name;
    std::string json;
    std::size_t approved;
    std::optional<std::string> page_url;
  };
  const std::string upper(64, 'F');
  // Lists and an entry's optional texts may be left out, and extra members are ignored. Both the
  // catalog and an entry may be arrays of their members in order. An uppercase digest passes
  // verification.
  const Case cases[] = {
      {"no lists", R"({"updated_utc":"u","schema":"kdx_trust_catalog/1","extra":{"x":[1,2]}})", 0, std::nullopt},
      {"catalog array of two", R"(["kdx_trust_catalog/1","u"])", 0, std::nullopt},
      {"entry array of six",
       R"(["kdx_trust_catalog/1","u",[["s","r","b1-20260101-0000",")" + upper + R"(","t","m"]],[]])", 1, std::nullopt},
      {"entry with null and given optional texts",
       R"({"schema":"kdx_trust_catalog/1","updated_utc":"u","approved":[{"stage_id":"s","rally_id":"r",)"
       R"("version":"v","sha256":")" + upper + R"(","title":"t","maker":"m","display_label":null,)"
       R"("page_url":"https://stages.example/s"}]})",
       1, "https://stages.example/s"},
  };
  for (const auto& c : cases) {
    auto catalog = verify(sign(c.json));
    ASSERT_TRUE(catalog) << c.name << ": " << catalog.error().message();
    ASSERT_EQ(catalog->approved.size(), c.approved) << c.name;
    if (c.approved > 0) {
      EXPECT_EQ(catalog->approved[0].display_label, std::nullopt) << c.name;
      EXPECT_EQ(catalog->approved[0].page_url, c.page_url) << c.name;
    }
  }
}

TEST_F(TrustCatalogTest, RefusesInStepOrder) {
  const std::string valid = catalog_json();
  // One byte over kTrustCatalogMaxBytes, which the expected message gives as 1048576.
  std::string huge = std::string(kTrustCatalogMaxBytes + 1, ' ');
  SignedCatalog oversized_signature = sign(valid);
  // Pads a valid signature with spaces past its own limit, so only the signature size can fail.
  oversized_signature.signature.resize(kTrustCatalogSignatureMaxBytes + 1, ' ');
  SignedCatalog tampered = sign(valid);
  // A leading space added after signing keeps the JSON valid but breaks the signature.
  tampered.catalog.insert(tampered.catalog.begin(), ' ');
  struct Case {
    const char* name;
    SignedCatalog pair;
    CoreError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"catalog too large", sign(huge), CoreError::Kind::SizeLimit,
       "size limit exceeded for 'catalog.json': 1048577 bytes (max 1048576 bytes)"},
      {"signature too large", oversized_signature, CoreError::Kind::SignatureTampered,
       "SIGNATURE TAMPERED — INSTALL BLOCKED: catalog.json.sig exceeds maximum allowed size"},
      {"one added space", tampered, CoreError::Kind::SignatureTampered, ""},
      {"signed by another key", sign(valid, stranger_), CoreError::Kind::SignatureTampered,
       "SIGNATURE TAMPERED — INSTALL BLOCKED: catalog.json.sig is not signed by an official Brightpine public key"},
      {"not JSON", sign("{\"schema\": }"), CoreError::Kind::Json, ""},
      {"missing member", sign(R"({"schema":"kdx_trust_catalog/1"})"), CoreError::Kind::Json,
       "JSON error: missing field `updated_utc` at line 1 column 32"},
      {"short entry array", sign(R"(["kdx_trust_catalog/1","u",[["s","r","v","h","t"]]])"), CoreError::Kind::Json,
       "JSON error: invalid length 5, expected struct TrustCatalogEntry with 8 elements at line 1 column 49"},
      {"schema one character off", sign(R"({"schema":"kdx_trust_catalog/2","updated_utc":"u"})"),
       CoreError::Kind::InvalidManifest,
       "invalid manifest: unsupported trust catalog schema 'kdx_trust_catalog/2' (expected 'kdx_trust_catalog/1')"},
      {"digest of 63", sign(R"(["kdx_trust_catalog/1","u",[)" + entry_json("short_one", "v", std::string(63, 'a')) + "]]"),
       CoreError::Kind::InvalidManifest,
       "invalid manifest: invalid sha256 '" + std::string(63, 'a') + "' in trust catalog entry 'short_one'"},
      {"digest of 65", sign(R"(["kdx_trust_catalog/1","u",[)" + entry_json("long_one", "v", std::string(65, 'a')) + "]]"),
       CoreError::Kind::InvalidManifest,
       "invalid manifest: invalid sha256 '" + std::string(65, 'a') + "' in trust catalog entry 'long_one'"},
      {"digest not hex",
       sign(R"(["kdx_trust_catalog/1","u",[)" + entry_json("odd_one", "v", std::string(63, 'a') + "g") + "]]"),
       CoreError::Kind::InvalidManifest,
       "invalid manifest: invalid sha256 '" + std::string(63, 'a') + "g' in trust catalog entry 'odd_one'"},
      {"revoked digest not hex", sign(R"(["kdx_trust_catalog/1","u",[],["xyz"]])"), CoreError::Kind::InvalidManifest,
       "invalid manifest: invalid sha256 'xyz' in trust catalog revoked_sha256"},
  };
  for (const auto& c : cases) {
    auto result = verify(c.pair);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message();
    // An empty expected message marks a case where only the error kind is pinned.
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().message(), c.message) << c.name;
    }
  }
}

TEST_F(TrustCatalogTest, TheBuiltInKeyDoesNotTrustATestSignedCatalog) {
  auto pair = sign(catalog_json());
  // The built-in keys do not include the test key, so the same pair that verifies with keys_ is
  // refused.
  auto result = verify_trust_catalog(pair.catalog, pair.signature, trusted_public_keys());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "catalog.json.sig is not signed by an official Brightpine public key");

  test::TempDir dir;
  write_text(dir / "catalog.json", std::string(pair.catalog.begin(), pair.catalog.end()));
  write_text(dir / "catalog.json.sig", std::string(pair.signature.begin(), pair.signature.end()));
  EXPECT_TRUE(load_trust_catalog(dir.path(), keys_));
  // Loading without a key list refuses the cached pair that loads with keys_.
  EXPECT_FALSE(load_trust_catalog(dir.path()));
}

TEST_F(TrustCatalogTest, VerdictFollowsRevocationThenOfficialThenApproval) {
  auto catalog = verify(sign(catalog_json()));
  ASSERT_TRUE(catalog);
  // A second approved entry carrying the revoked digest makes one digest both approved and
  // revoked, to show that revocation wins.
  catalog->approved.push_back(catalog->approved[0]);
  catalog->approved.back().sha256 = kRevokedDigest;  // approved and revoked at once
  const std::string upper_pack(64, 'A');
  const OfficialVerified official{"Brightpine", "f1"};
  const CommunitySigned community{"Someone", "f2"};
  const CatalogVerified approved{"Col Stage", "Stage Works", "2026-03-01T10:00:00Z"};
  const std::string revoked_text = "pack SHA-256 " + kRevokedDigest +
                                   " is revoked in official TrustCatalog (2026-03-01T10:00:00Z)";
  struct Case {
    const char* name;
    std::string digest;
    SignatureStatus status;
    CoreResult<SignatureStatus> expected;
  };
  // Revocation is checked first and blocks any status, and an official status is kept. Otherwise,
  // an approved digest turns any other status into CatalogVerified with the entry's title and
  // maker and the catalog's updated time. Digests must match whole, without regard to case.
  const Case cases[] = {
      {"revoked beats official", kRevokedDigest, official, tl::unexpected(CoreError::pack_revoked(revoked_text))},
      {"revoked beats approval", kRevokedDigest, Unsigned{}, tl::unexpected(CoreError::pack_revoked(revoked_text))},
      {"official stays official", kPackDigest, official, official},
      {"community becomes catalog verified", kPackDigest, community, approved},
      {"unsigned becomes catalog verified", kPackDigest, Unsigned{}, approved},
      {"older catalog verdict is replaced", kPackDigest, CatalogVerified{"old", "old", "old"}, approved},
      {"digest case is ignored", upper_pack, Unsigned{}, approved},
      {"unknown pack keeps its status", kOtherDigest, community, community},
      {"a longer digest never matches", kPackDigest + "0", Unsigned{}, Unsigned{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trust_verdict_for_pack(*catalog, c.digest, c.status), c.expected) << c.name;
  }
  // The message repeats the digest as given, uppercase here, rather than as the catalog stores it.
  auto upper_revoked = trust_verdict_for_pack(*catalog, std::string(64, 'C'), Unsigned{});
  ASSERT_FALSE(upper_revoked);
  EXPECT_EQ(upper_revoked.error().message(),
            "PACK REVOKED BY OFFICIAL TRUST CATALOG — INSTALL BLOCKED: pack SHA-256 " + std::string(64, 'C') +
                " is revoked in official TrustCatalog (2026-03-01T10:00:00Z)");
}

TEST_F(TrustCatalogTest, FindApprovedGivesTheFirstMatchingEntry) {
  TrustCatalog catalog;
  // Both entries hold the same digest in different case, so only list order decides which one is
  // found.
  catalog.approved = {{"first", "r", "v", std::string(64, 'D'), "t1", "m", {}, {}},
                      {"second", "r", "v", std::string(64, 'd'), "t2", "m", {}, {}}};
  ASSERT_NE(catalog.find_approved(std::string(64, 'd')), nullptr);
  EXPECT_EQ(catalog.find_approved(std::string(64, 'd'))->stage_id, "first");
  EXPECT_EQ(catalog.find_approved(std::string(63, 'd')), nullptr);
  // Approval alone does not mark a digest as revoked.
  EXPECT_FALSE(catalog.is_revoked(std::string(64, 'd')));
}

TEST_F(TrustCatalogTest, LatestBuildsKeepTheHighestParsableBuildPerStage) {
  auto entry = [](std::string stage, std::string version, std::optional<std::string> label) {
    return TrustCatalogEntry{std::move(stage), "r", std::move(version), kPackDigest, "t", "m", std::move(label), {}};
  };
  TrustCatalog catalog;
  // The number after b is compared before the rest, so b2 wins over a b1 whose later digits are
  // larger. Within b4, the larger last group wins. Equal versions keep the first entry,
  // surrounding white space is trimmed, unparsable versions are skipped, and stage ids keep their
  // case.
  catalog.approved = {
      entry("col", "b2-20260101-1200", "first b2"),
      entry("col", "b2-20260101-1200", "tie keeps the first"),
      entry("col", "b1-20270101-1200", "lower number, later date"),
      entry("col", "not a build", "skipped"),
      entry("Col", "b1-20260101-1200", "another stage: case matters"),
      entry("lake", " \tb4-20260202-0930\n", "trimmed"),
      entry("lake", "b4-20260202-0929", "earlier minute"),
      entry("gone", "b5-2026-bad", "only unparsable"),
  };
  std::map<std::string, LatestCatalogBuild> expected = {
      {"Col", {"b1-20260101-1200", "another stage: case matters", std::nullopt}},
      {"col", {"b2-20260101-1200", "first b2", std::nullopt}},
      {"lake", {"b4-20260202-0930", "trimmed", std::nullopt}},
  };
  // gone has only an unparsable version, so it gets no entry at all.
  EXPECT_EQ(latest_catalog_builds(catalog), expected);
}

TEST_F(TrustCatalogTest, LoadNeedsBothCachedFilesWithinTheirLimits) {
  test::TempDir dir;
  auto pair = sign(catalog_json());
  std::string catalog(pair.catalog.begin(), pair.catalog.end());
  std::string signature(pair.signature.begin(), pair.signature.end());

  // Each step changes one file from the previous state of the same folder.
  EXPECT_FALSE(load_trust_catalog(dir.path(), keys_)) << "nothing cached";
  write_text(dir / "catalog.json", catalog);
  EXPECT_FALSE(load_trust_catalog(dir.path(), keys_)) << "signature missing";
  write_text(dir / "catalog.json.sig", signature);
  EXPECT_TRUE(load_trust_catalog(dir.path(), keys_));
  write_text(dir / "catalog.json", catalog + " ");
  EXPECT_FALSE(load_trust_catalog(dir.path(), keys_)) << "one added byte";
  write_text(dir / "catalog.json", catalog);
  // Appending the full limit in spaces to a real signature puts it past
  // kTrustCatalogSignatureMaxBytes.
  write_text(dir / "catalog.json.sig", signature + std::string(kTrustCatalogSignatureMaxBytes, ' '));
  EXPECT_FALSE(load_trust_catalog(dir.path(), keys_)) << "signature past its limit";
}

TEST_F(TrustCatalogTest, FixedDataHasItsDocumentedForm) {
  // Only the shape of the built-in data is checked, not its values.
  ASSERT_EQ(trusted_public_keys().size(), 1u);
  const std::string& key = trusted_public_keys()[0];
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(credit_line_text().size(), 44u);
  EXPECT_EQ(credit_line_text().find('\n'), std::string_view::npos);
  EXPECT_EQ(tip_link_url().size(), 30u);
  EXPECT_EQ(tip_link_url().substr(0, 8), "https://");
  EXPECT_EQ(created_with_text(), "Created with Brightpine");
  EXPECT_TRUE(maker_host().ends_with(".example"));
  EXPECT_TRUE(tip_link_url().find(".example/") != std::string_view::npos);

  auto png = tip_qr_png();
  ASSERT_EQ(png.size(), 349u);
  const std::uint8_t header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 1, 8, 0, 0, 1, 8, 1, 3};
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), png.begin()));  // 264 x 264, 1 bit, palette
}

}  // namespace
}  // namespace kdx
