/*
 * Checks refreshing the trust catalog from a maker's site over TLS on loopback, together with the
 * on-disk cache the refresh keeps. A verified download is written byte for byte beside its
 * signature. A failed download, bad signature or size overrun falls back to the cached pair
 * without touching it. The fixture's server answers from catalog_ and signature_, which publish
 * sets under the mutex that reply also takes. Other tests replace the pair directly while a second
 * thread loads it, or block a replacement partway, to show the cache is never left half written or
 * with stray files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/trust/catalog.hpp"
#include "core/trust/catalog_cache.hpp"
#include "support/temp_dir.hpp"
#include "support/test_keys.hpp"
#include "support/loopback_tls_test.hpp"

namespace kdx {
namespace {

constexpr const char* kHost = "maker.example";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A minimal catalog with one lowercase revoked digest; updated carries a label that lets each test
// tell which catalog the refresh returned.
std::string catalog_json(std::string_view updated) {
  return R"({"schema":"kdx_trust_catalog/1","updated_utc":")" + std::string(updated) + R"(","revoked_sha256":[")" +
         std::string(64, 'c') + "\"]}";
}

// Counts the direct children of a folder; used to show that nothing but the two cache files
// remains.
std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A maker's site on loopback serving whatever catalog pair the test puts up.
class CatalogRefresh : public test::LoopbackTlsTest {
 protected:
  // The source points at the loopback server through the test PKI and trusts only the official
  // test key, so a catalog signed by stranger_ fails verification.
  CatalogRefresh() {
    source_.host = kHost;
    source_.https = test::loopback_https_options(server_, pki_);
    source_.official_keys = {official_.public_hex()};
  }

  void publish(std::string catalog, const test::TestKey& key) {
    std::lock_guard lock(mutex_);
    // The signature is made over the catalog before it is stored, so a test that edits catalog_
    // afterwards makes the served pair disagree.
    signature_ = test::signature_record(key, catalog, "Brightpine");
    catalog_ = std::move(catalog);
  }

  // Writes a pair straight to disk, signed by the official key, so the cache is valid without any
  // download.
  void cache(std::string_view catalog) {
    std::filesystem::create_directories(trust_);
    write_text(trust_ / "catalog.json", catalog);
    write_text(trust_ / "catalog.json.sig", test::signature_record(official_, catalog, "Brightpine"));
  }

  std::optional<std::string> refreshed_updated_utc() {
    auto catalog = refresh_trust_catalog(trust_, source_);
    if (!catalog) return std::nullopt;
    return catalog->updated_utc;
  }

  test::TestReply reply(const std::string& target) {
    std::lock_guard lock(mutex_);
    // Anything not stored answers 404, which is how a test takes one file off the site.
    if (target == "/trust/catalog.json" && catalog_) return test::http_reply(200, *catalog_);
    if (target == "/trust/catalog.json.sig" && signature_) return test::http_reply(200, *signature_);
    return test::http_reply(404, "");
  }

  test::TestKey official_ = test::test_key(0x61);
  test::TestKey stranger_ = test::test_key(0x62);
  test::TempDir dir_;
  // Two levels below the temporary folder, so a test can block the cache by putting a file at
  // data.
  std::filesystem::path trust_ = dir_ / "data/trust";
  test::TestPki pki_{dir_.path(), {kHost}};
  std::mutex mutex_;
  std::optional<std::string> catalog_;
  std::optional<std::string> signature_;
  // Declared after the PKI, the mutex and the stored texts because members are built in
  // declaration order, and the server's callback reads them once it can answer.
  test::TlsServer server_{pki_, [this](const std::string& target) { return reply(target); }};
  TrustSource source_;
};

TEST_F(CatalogRefresh, CachesTheExactVerifiedDownload) {
  publish(catalog_json("first"), official_);
  EXPECT_EQ(refreshed_updated_utc(), "first");
  EXPECT_EQ(read_text(trust_ / "catalog.json"), *catalog_);
  EXPECT_EQ(read_text(trust_ / "catalog.json.sig"), *signature_);
  EXPECT_EQ(entries(trust_), 2u) << "no temporary sibling is left behind";
  auto loaded = load_trust_catalog(trust_, source_.official_keys);
  ASSERT_TRUE(loaded);
  // The cached catalog lists the digest in lowercase, so this shows that revocation lookups ignore
  // case.
  EXPECT_TRUE(loaded->is_revoked(std::string(64, 'C')));
}

TEST_F(CatalogRefresh, AFailedRefreshFallsBackToTheCacheAndLeavesItAsItWas) {
  cache(catalog_json("cached"));
  const std::string cached_catalog = read_text(trust_ / "catalog.json");
  const std::string cached_signature = read_text(trust_ / "catalog.json.sig");

  publish(catalog_json("by a stranger"), stranger_);
  EXPECT_EQ(refreshed_updated_utc(), "cached") << "signed by a key that is not official";
  publish(catalog_json("tampered"), official_);
  // Appended after signing, so the served catalog differs from its signed bytes by one trailing
  // space.
  catalog_->push_back(' ');
  EXPECT_EQ(refreshed_updated_utc(), "cached") << "one changed byte";
  publish(catalog_json("no signature"), official_);
  signature_.reset();
  EXPECT_EQ(refreshed_updated_utc(), "cached") << "signature missing on the site";
  // One byte over the limit but correctly signed, so only the size check can refuse it.
  publish(std::string(kTrustCatalogMaxBytes + 1, ' '), official_);
  EXPECT_EQ(refreshed_updated_utc(), "cached") << "catalog past its limit";

  EXPECT_EQ(read_text(trust_ / "catalog.json"), cached_catalog);
  EXPECT_EQ(read_text(trust_ / "catalog.json.sig"), cached_signature);
  EXPECT_EQ(entries(trust_), 2u);
}

TEST_F(CatalogRefresh, AsksForBothFilesEvenWhenTheFirstFails) {
  publish(catalog_json("x"), official_);
  // Clearing catalog_ makes the site answer 404 for the catalog while the signature is still
  // served.
  catalog_.reset();
  EXPECT_EQ(refreshed_updated_utc(), std::nullopt);
  EXPECT_EQ(server_.targets(), (std::vector<std::string>{"/trust/catalog.json", "/trust/catalog.json.sig"}));
  // A failed first download with no cache creates nothing, not even the folder.
  EXPECT_FALSE(std::filesystem::exists(trust_));
}

TEST_F(CatalogRefresh, OfflineTheCachedCatalogKeepsWorking) {
  cache(catalog_json("cached"));
  TrustSource offline = source_;
  {
    // The server is destroyed at the end of this block, leaving its port with nothing listening,
    // so every request fails.
    test::TlsServer closed(pki_, [](const std::string&) { return test::http_reply(200, ""); });
    offline.https.port = closed.port();
  }
  auto catalog = refresh_trust_catalog(trust_, offline);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->updated_utc, "cached");
  EXPECT_TRUE(catalog->is_revoked(std::string(64, 'c')));

  std::filesystem::remove(trust_ / "catalog.json.sig");
  // With the signature gone the cache no longer verifies, so offline there is nothing to return.
  EXPECT_EQ(refresh_trust_catalog(trust_, offline), std::nullopt);
}

TEST_F(CatalogRefresh, ACacheThatCannotBeWrittenStillGivesTheDownload) {
  publish(catalog_json("fresh"), official_);
  // A file named data stands where the cache folder's parent should be, so the cache cannot be
  // created.
  write_text(dir_ / "data", "a file where the folder should be");
  EXPECT_EQ(refreshed_updated_utc(), "fresh");
  EXPECT_EQ(load_trust_catalog(trust_, source_.official_keys), std::nullopt);
}

// Readers in this process never meet a new catalog beside an old signature while the pair is
// being replaced, so a load during a refresh never loses the catalog (and its revocations).
TEST_F(CatalogRefresh, ReadersNeverSeeAHalfReplacedPair) {
  const std::string a = catalog_json("a"), b = catalog_json("b");
  const std::string a_sig = test::signature_record(official_, a), b_sig = test::signature_record(official_, b);
  cache(a);
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, loads{0};
  std::thread reader([&] {
    while (!done) {
      if (!load_trust_catalog(trust_, source_.official_keys)) ++missing;
      ++loads;
    }
  });
  // Alternates b and a, starting with b because a is cached, so every call really changes the pair
  // while the reader loads.
  for (int i = 0; i < 20; ++i) {
    bool odd = i % 2 == 1;
    EXPECT_TRUE(replace_catalog_pair(trust_, as_bytes(odd ? a : b), as_bytes(odd ? a_sig : b_sig)));
  }
  done = true;
  reader.join();
  // Requires the reader to have run at least once, without which zero misses would prove nothing.
  EXPECT_GT(loads.load(), 0);
  EXPECT_EQ(missing.load(), 0);
}

TEST_F(CatalogRefresh, AReplacementThatFailsHalfwayKeepsTheOldCatalog) {
  // A non-empty folder at the signature's path keeps the second half of the replacement from
  // completing.
  std::filesystem::create_directories(trust_ / "catalog.json.sig" / "blocker");
  write_text(trust_ / "catalog.json", "old catalog");
  EXPECT_FALSE(replace_catalog_pair(trust_, as_bytes("new catalog"), as_bytes("new signature")));
  EXPECT_EQ(read_text(trust_ / "catalog.json"), "old catalog");
  // The two entries are the old catalog and the blocking folder, so no temporary file is left
  // behind.
  EXPECT_EQ(entries(trust_), 2u);
}

}  // namespace
}  // namespace kdx
