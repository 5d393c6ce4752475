/*
 * Holds the platform-independent half of the test TLS server. It builds raw HTTP replies, records
 * each request target under a mutex before asking the test's responder, and gives client options
 * that reach the server on loopback.
 */
#include "support/tls_server.hpp"

namespace kdx::test {

namespace {

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

TestReply http_reply(int status, std::string_view body, std::string_view extra_headers) {
  // Example: http_reply(404, "no") gives "HTTP/1.1 404 Not Found\r\nContent-Length:
  // 2\r\nConnection: close\r\n\r\nno"; each extra header line must end in CRLF itself.
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
  bytes += extra_headers;
  bytes += "\r\n";
  bytes += body;
  return TestReply{std::move(bytes)};
}

std::vector<std::string> TlsServer::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

TestReply TlsServer::answer(const std::string& target) {
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
  }
  // The lock is released before this call, so the responder runs unlocked and may call targets()
  // without deadlock.
  return respond_(target);
}

HttpsOptions loopback_https_options(const TlsServer& server, const TestPki& pki) {
  using namespace std::chrono_literals;
  HttpsOptions options;
  options.port = server.port();
  options.connect_address = "127.0.0.1";
  options.ca_file = pki.ca_file();
  options.connect_timeout = 60s;
  options.idle_timeout = 60s;
  return options;
}

}  // namespace kdx::test
