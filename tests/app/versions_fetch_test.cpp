/*
 * Runs fetch_versions_job against a TLS server on loopback. The server answers the versions
 * catalog path with the reply the test put up and any other path with 404. In every case the job
 * must report its end exactly once. It replaces the cache with the served bytes only when they
 * form a usable catalog within the size limit, and leaves the cache as it was otherwise. The reply
 * is guarded by a mutex because the server's handler reads it while the test sets it.
 */
#include "app/settings/versions_fetch.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "app/settings/versions_catalog.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/loopback_tls_test.hpp"

namespace kdx {
namespace {

using namespace std::chrono_literals;

// The host the test certificates are made for and the job connects to.
constexpr const char* kHost = "maker.example";
constexpr const char* kCached = R"({"stages": {"old": {"latest_build": "b1-20260101-0000"}}})";

// The maker's site on loopback, serving whatever versions catalog reply the test puts up.
class VersionsFetch : public test::LoopbackTlsTest {
 protected:
  // Points the source at the test host, with HTTPS options built for the loopback server and the
  // test certificates.
  VersionsFetch() {
    source_.host = kHost;
    source_.https = test::loopback_https_options(server_, pki_);
  }

  void serve(test::TestReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

  // Runs the job once; true when it reported its end exactly once.
  bool fetch() {
    // Counts calls of the end callback; zero calls and two calls both fail.
    int reports = 0;
    fetch_versions_job(source_, trust_, cache_, [&] { ++reports; });
    return reports == 1;
  }

  test::TestReply reply(const std::string& target) {
    std::lock_guard lock(mutex_);
    if (target == kVersionsCatalogPath) return reply_;
    return test::http_reply(404, "");
  }

  test::TempDir dir_;
  std::filesystem::path trust_ = dir_ / "data/trust";
  std::filesystem::path cache_ = trust_ / "versions.json";
  // Members are built in declaration order: dir_ before the paths and pki_, and pki_, mutex_ and
  // reply_ before server_, whose handler uses them.
  test::TestPki pki_{dir_.path(), {kHost}};
  std::mutex mutex_;
  test::TestReply reply_ = test::http_reply(404, "");
  test::TlsServer server_{pki_, [this](const std::string& target) { return reply(target); }};
  TrustSource source_;
};

// The cache must hold the body byte for byte, odd spacing included, and the write must leave no
// other file in the trust folder; the job must also request the trust catalog.
TEST_F(VersionsFetch, AServedCatalogReplacesTheCacheWithItsExactBytes) {
  const std::string catalog = R"({ "stages" : {"brunmar": {"latest_build": "b2-20260101-0000"}} } )";
  serve(test::http_reply(200, catalog));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(test::read_text_file(cache_), catalog);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(trust_), {}), 1) << "no temporary sibling is left";
  const auto targets = server_.targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/trust/catalog.json"), targets.end())
      << "the trust catalog is refreshed too";

  serve(test::http_reply(200, "{}"));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(test::read_text_file(cache_), "{}") << "a catalog without stages is valid and cached";
}

TEST_F(VersionsFetch, AnythingButAUsableCatalogLeavesTheCacheByteIdentical) {
  // Two bytes plus the limit less one in spaces make a body one byte over
  // kVersionsCatalogMaxBytes.
  const std::string over_limit = "{}" + std::string(kVersionsCatalogMaxBytes - 1, ' ');
  const struct {
    const char* what;
    test::TestReply reply;
  } cases[] = {
      {"not found", test::http_reply(404, kCached)},
      {"server error", test::http_reply(500, "")},
      {"one byte over the limit", test::http_reply(200, over_limit)},
      {"one byte over the limit, sent in pieces", {test::http_reply(200, over_limit).bytes, 4096}},
      {"not JSON", test::http_reply(200, "<html>")},
      {"a catalog missing a build", test::http_reply(200, R"({"stages": {"a": {}}})")},
      {"empty body", test::http_reply(200, "")},
  };
  // Every case starts from the same cache, so a change made by any reply shows.
  for (const auto& c : cases) {
    test::write_text_file(cache_, kCached);
    serve(c.reply);
    EXPECT_TRUE(fetch()) << c.what << ": the end is reported";
    EXPECT_EQ(test::read_text_file(cache_), kCached) << c.what;
  }
  // With no cache and a failing reply, the job must not create a cache file.
  std::filesystem::remove(cache_);
  serve(test::http_reply(404, ""));
  EXPECT_TRUE(fetch());
  EXPECT_FALSE(std::filesystem::exists(cache_)) << "no cache is made from nothing";
}

TEST_F(VersionsFetch, ACatalogOfExactlyTheLimitIsCached) {
  const std::string catalog = R"({"stages": {}})";
  // A body of exactly the limit must be cached and must still load, since
  // load_versions_catalog_file applies the same limit.
  const std::string exact = catalog + std::string(kVersionsCatalogMaxBytes - catalog.size(), ' ');
  serve(test::http_reply(200, exact));
  ASSERT_TRUE(fetch());
  EXPECT_EQ(test::read_text_file(cache_), exact);
  EXPECT_TRUE(load_versions_catalog_file(cache_));
}

TEST_F(VersionsFetch, NoServerStillReportsTheEnd) {
  // The short connect timeout bounds the test if the connection hangs instead of being refused.
  source_.https.port = 1;  // nothing listens there
  source_.https.connect_timeout = 2s;
  test::write_text_file(cache_, kCached);
  EXPECT_TRUE(fetch());
  EXPECT_EQ(test::read_text_file(cache_), kCached);
}

}  // namespace
}  // namespace kdx
