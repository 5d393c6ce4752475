#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/https.hpp"

namespace kdx::test {

// A certificate authority made at test time and a server certificate it signed, valid for the
// given DNS names. The authority's certificate is written as PEM so a client can trust it.
class TestPki {
 public:
  TestPki(const std::filesystem::path& folder, const std::vector<std::string>& server_names);
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::filesystem::path& ca_file() const { return ca_file_; }
  struct Keys;
  const Keys& keys() const { return *keys_; }

 private:
  std::filesystem::path ca_file_;
  std::unique_ptr<Keys> keys_;
};

// What the server sends for one request: the raw HTTP response bytes, written in pieces of
// `piece_bytes` (all at once when 0). With `stall`, the connection is then held open without
// sending anything until the client gives up.
struct TestReply {
  std::string bytes;
  std::size_t piece_bytes = 0;
  bool stall = false;
};

// "HTTP/1.1 <status> <reason>" with a Content-Length header, extra header lines and the body.
TestReply http_reply(int status, std::string_view body, std::string_view extra_headers = {});

// A TLS server on 127.0.0.1 and a port the system picks, serving one connection at a time on its
// own thread until dropped. `respond` maps a request target ("/trust/catalog.json") to the reply.
// On Linux the server is OpenSSL's, in this process. The Windows build has no OpenSSL: there the
// TLS side runs in the Linux relay program (tests/tls_relay), which asks this process for each
// reply, so the client under test still speaks to its platform's own TLS stack.
class TlsServer {
 public:
  using Responder = std::function<TestReply(const std::string& target)>;
  TlsServer(const TestPki& pki, Responder respond);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The request targets received so far, in order.
  std::vector<std::string> targets() const;

 private:
  void serve();
  // Records the request for `target` and gives the reply the test set up for it.
  TestReply answer(const std::string& target);

  Responder respond_;
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

// Why this build cannot run loopback TLS tests here, or none when it can. Linux always can; a
// Windows test program needs the relay's port in KDX_TLS_RELAY_PORT (scripts/test-windows.sh
// starts the relay), so the program run alone skips them.
std::optional<std::string> tls_server_unavailable();

// How a client reaches `server` on loopback, trusting only `pki`'s authority. The time-outs are
// far beyond any wait of a sanitizer build on a busy machine, so that only the answer decides
// what a request gives; a test of stalls shortens them itself.
HttpsOptions loopback_https_options(const TlsServer& server, const TestPki& pki);

}  // namespace kdx::test
