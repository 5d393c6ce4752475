#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/relay_wire.hpp"
#include "support/tls_server.hpp"

// The Windows side of the loopback TLS server: the relay program (tests/tls_relay) holds the
// certificate authorities and runs the TLS servers; this process answers its servers' requests.

namespace kdx::test {

namespace {

constexpr std::size_t kMaxTargetBytes = 65536;
constexpr std::size_t kMaxPemBytes = 65536;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS relay: ") + what);
}

std::optional<std::uint16_t> relay_port() {
  const char* text = std::getenv("KDX_TLS_RELAY_PORT");
  auto port = relay_wire::count_of(text == nullptr ? "" : text, 65535);
  if (!port || *port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

// One connection to the relay's control port.
class RelayConnection {
 public:
  RelayConnection() {
    static const bool started = [] {
      WSADATA data;
      return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    require(started, "Winsock");
    auto port = relay_port();
    require(port.has_value(), "no port");
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    require(socket_ != INVALID_SOCKET, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(*port);
    require(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
  }
  ~RelayConnection() { ::closesocket(socket_); }
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      int n = ::send(socket_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)), 0);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::optional<std::string> read_exactly(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size;) {
      int n = ::recv(socket_, bytes.data() + at, static_cast<int>(size - at), 0);
      if (n <= 0) return std::nullopt;
      at += static_cast<std::size_t>(n);
    }
    return bytes;
  }

  std::optional<std::string> read_line() {
    return relay_wire::read_line([this](char& c) { return ::recv(socket_, &c, 1, 0) == 1; });
  }

  // The relay's answer line, split at its first space; an "error" answer throws.
  std::pair<std::string, std::string> read_answer() {
    auto line = read_line();
    require(line.has_value(), "no answer");
    if (line->rfind("error ", 0) == 0) throw std::runtime_error("TLS relay: " + line->substr(6));
    auto space = line->find(' ');
    if (space == std::string::npos) return {*line, {}};
    return {line->substr(0, space), line->substr(space + 1)};
  }

  // Tells the relay this side is done; it then closes its server and the connection.
  void hang_up() { ::shutdown(socket_, SD_SEND); }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

struct TestPki::Keys {
  std::string authority_id;
};

TestPki::TestPki(const std::filesystem::path& folder, const std::vector<std::string>& server_names)
    : ca_file_(folder / "test_ca.pem"), keys_(std::make_unique<Keys>()) {
  if (tls_server_unavailable()) return;  // the tests using it skip
  RelayConnection relay;
  std::string request = "authority";
  for (const auto& name : server_names) request += " " + name;
  require(relay.send_all(request + "\n"), "sending");
  auto [id, size] = relay.read_answer();
  auto pem_size = relay_wire::count_of(size, kMaxPemBytes);
  require(pem_size.has_value(), "authority answer");
  auto pem = relay.read_exactly(*pem_size);
  require(pem.has_value(), "authority certificate");
  std::ofstream(ca_file_, std::ios::binary) << *pem;
  keys_->authority_id = id;
}

TestPki::~TestPki() = default;

struct TlsServer::Context {
  std::optional<RelayConnection> relay;
};

TlsServer::TlsServer(const TestPki& pki, Responder respond)
    : respond_(std::move(respond)), context_(std::make_unique<Context>()) {
  if (tls_server_unavailable()) return;  // the tests using it skip
  auto& relay = context_->relay.emplace();
  require(relay.send_all("serve " + pki.keys().authority_id + "\n"), "sending");
  auto port = relay_wire::count_of(relay.read_answer().first, 65535);
  require(port.has_value(), "server answer");
  port_ = static_cast<std::uint16_t>(*port);
  thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
  if (!thread_.joinable()) return;
  context_->relay->hang_up();
  thread_.join();
}

// Answers the relay's requests until it closes the connection, which it does once its server is
// closed: so nothing listens on the port any more when the destructor returns.
void TlsServer::serve() {
  auto& relay = *context_->relay;
  while (auto line = relay.read_line()) {
    auto size = relay_wire::count_of(*line, kMaxTargetBytes);
    auto target = size ? relay.read_exactly(*size) : std::nullopt;
    if (!target) return;
    TestReply reply = answer(*target);
    std::string head = std::to_string(reply.piece_bytes) + " " + (reply.stall ? "1" : "0") + " " +
                       std::to_string(reply.bytes.size()) + "\n";
    if (!relay.send_all(head) || !relay.send_all(reply.bytes)) return;
  }
}

std::optional<std::string> tls_server_unavailable() {
  if (relay_port()) return std::nullopt;
  return "no loopback TLS server: the Windows tests reach one through the Linux relay program, whose port "
         "scripts/test-windows.sh passes in KDX_TLS_RELAY_PORT";
}

}  // namespace kdx::test
