/*
 * Runs https_get against a loopback TLS server whose certificate comes from a throwaway PKI in a
 * temporary folder. A body comes back only for a complete 200 reply within the byte limit, and
 * std::nullopt for every other case tried. Each test builds a TlsServer around a handler that maps
 * a request target to a canned reply, then derives HttpsOptions from that server and a trust
 * store. server.targets() records which targets reached the server, so a test can prove that a
 * request was never sent.
 */
#include "platform/https.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "support/temp_dir.hpp"
#include "support/loopback_tls_test.hpp"

namespace kdx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHost = "maker.example";
// Body-size limit handed to https_get. A body of exactly this many bytes must pass, and one byte
// more must fail.
constexpr std::uint64_t kLimit = 4096;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Deterministic lowercase text, so bodies at the size boundary are not uniform. For example, index
// 1 gives 'h' (7 mod 26) and index 4 gives 'c' (28 mod 26 = 2).
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

class HttpsGet : public test::LoopbackTlsTest {
 protected:
  // The stalling test shortens the idle time-out itself.
  HttpsOptions options_for(const test::TlsServer& server, const test::TestPki& trusted) const {
    return test::loopback_https_options(server, trusted);
  }

  test::TempDir dir_;
  // Built from dir_.path(), so it must be declared after dir_, since members are initialised in
  // declaration order. Its certificate names kHost only.
  test::TestPki pki_{dir_.path(), {kHost}};
};

TEST_F(HttpsGet, GivesTheWhole200BodyAndNothingForEveryOtherAnswer) {
  std::map<std::string, test::TestReply> replies = {
      {"/hello", test::http_reply(200, "hello")},
      {"/empty", test::http_reply(200, "")},
      {"/exact", test::http_reply(200, pattern(kLimit))},
      {"/over", test::http_reply(200, pattern(kLimit + 1))},
      {"/missing", test::http_reply(404, "not here")},
      {"/broken", test::http_reply(500, "")},
      {"/no-content", test::http_reply(204, "")},
      {"/moved", test::http_reply(302, "", "Location: /hello\r\n")},
  };
  // The same limit-sized body as /exact, with piece_bytes set to 100, so the reply reaches the
  // client in smaller pieces that must be joined.
  replies["/pieces"] = test::http_reply(200, pattern(kLimit));
  replies["/pieces"].piece_bytes = 100;
  // replies.at throws for an unknown target, so every requested path must be in the map.
  test::TlsServer server(pki_, [&](const std::string& target) { return replies.at(target); });
  auto options = options_for(server, pki_);

  struct Case {
    const char* path;
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {"/hello", bytes_of("hello")},
      {"/empty", Bytes{}},
      {"/exact", bytes_of(pattern(kLimit))},
      {"/pieces", bytes_of(pattern(kLimit))},
      {"/over", std::nullopt},
      {"/missing", std::nullopt},
      {"/broken", std::nullopt},
      {"/no-content", std::nullopt},
      {"/moved", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(https_get(kHost, c.path, kLimit, options), c.expected) << c.path;
  }
  // The redirect was answered with nothing and never followed.
  auto seen = server.targets();
  // Only the /hello case itself fetched /hello. Following the /moved redirect would have made the
  // count two.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "/hello"), 1);
}

TEST_F(HttpsGet, ZeroLimitAcceptsOnlyAnEmptyBody) {
  test::TlsServer server(pki_, [](const std::string& target) {
    return test::http_reply(200, target == "/empty" ? "" : "x");
  });
  auto options = options_for(server, pki_);
  EXPECT_EQ(https_get(kHost, "/empty", 0, options), Bytes{});
  // A single byte is already over a zero limit.
  EXPECT_EQ(https_get(kHost, "/one", 0, options), std::nullopt);
}

TEST_F(HttpsGet, StallingServerTimesOutWithNothing) {
  test::TlsServer server(pki_, [](const std::string& target) {
    // The third field set to true keeps the reply unfinished: /silent sends nothing, and other
    // targets promise 100 bytes but send only ten.
    if (target == "/silent") return test::TestReply{"", 0, true};
    test::TestReply partial{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", 0, true};
    return partial;
  });
  auto options = options_for(server, pki_);
  // The short idle time-out lets each stall end quickly. The 3 s bound below shows that https_get
  // gives up on idleness rather than waiting on the server.
  options.idle_timeout = 300ms;
  for (const char* path : {"/silent", "/partial"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(https_get(kHost, path, kLimit, options), std::nullopt) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << path;
  }
}

TEST_F(HttpsGet, UntrustedCertificateAndWrongHostNameGiveNothing) {
  test::TlsServer server(pki_, [](const std::string&) { return test::http_reply(200, "secret"); });
  test::TempDir other_dir;
  test::TestPki stranger(other_dir.path(), {kHost});
  // stranger is a separate PKI that issues a certificate for the same host name, so only the trust
  // root differs.
  EXPECT_EQ(https_get(kHost, "/a", kLimit, options_for(server, stranger)), std::nullopt);
  // The server's certificate names kHost, not other.example.
  EXPECT_EQ(https_get("other.example", "/b", kLimit, options_for(server, pki_)), std::nullopt);
  // Both refused handshakes ended before any request target reached the server.
  EXPECT_TRUE(server.targets().empty());
  // The same server answers once both checks pass.
  EXPECT_EQ(https_get(kHost, "/c", kLimit, options_for(server, pki_)), bytes_of("secret"));
}

TEST_F(HttpsGet, RefusesHostsAndPathsThatAreNotBare) {
  test::TlsServer server(pki_, [](const std::string&) { return test::http_reply(200, "x"); });
  auto options = options_for(server, pki_);
  // Hosts carrying a port, a scheme, a user part or a path, or an empty host. Paths that are not
  // absolute, are empty, or hold a space or CR LF.
  const std::pair<const char*, const char*> cases[] = {
      {"", "/a"},
      {"maker.example:443", "/a"},
      {"https://maker.example", "/a"},
      {"user@maker.example", "/a"},
      {"maker.example/evil", "/a"},
      {kHost, "a"},
      {kHost, ""},
      {kHost, "/a b"},
      {kHost, "/a\r\nX-Injected: 1"},
  };
  for (const auto& [host, path] : cases) {
    EXPECT_EQ(https_get(host, path, kLimit, options), std::nullopt) << host << " " << path;
  }
  // Every case was refused before a request reached the server.
  EXPECT_TRUE(server.targets().empty());
}

TEST_F(HttpsGet, NothingListeningGivesNothing) {
  HttpsOptions options;
  {
    // The server is destroyed at the end of this block, so options point at a port where nothing
    // listens.
    test::TlsServer closed(pki_, [](const std::string&) { return test::http_reply(200, "x"); });
    options = options_for(closed, pki_);
  }
  EXPECT_EQ(https_get(kHost, "/a", kLimit, options), std::nullopt);
}

}  // namespace
}  // namespace kdx
