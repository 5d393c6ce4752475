// The TLS side of the Windows test programs' loopback HTTPS servers. Those programs run under wine
// and have no OpenSSL; this Linux program makes their test certificate authorities and runs for each
// of their servers the same OpenSSL server that the Linux tests use, asking the test program for
// every reply over a plain loopback connection. So the client under test meets its own TLS stack.
//
//   kdx_tls_relay FOLDER
//
// Prints the port of its control listener on 127.0.0.1 as its first line, keeps the authorities'
// files in FOLDER, and serves until it is killed or the process that started it ends. One request
// per control connection, as one line:
//   "authority NAME..."  gives "ID LENGTH\n" and the authority's PEM certificate, then the end.
//   "serve ID"           gives "PORT\n": a server with authority ID's certificate listens there.
//                        It then asks "LENGTH\n" + request target for each request, to which the
//                        test answers "PIECE_BYTES STALL LENGTH\n" + the reply's bytes; once the test
//                        closes its side, the server is closed and then the connection.
// A refused request gives "error TEXT\n".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/relay_wire.hpp"
#include "support/tls_server.hpp"

namespace kdx::test {
namespace {

constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> read_exactly(int fd, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size;) {
    ssize_t n = ::recv(fd, bytes.data() + at, size - at, 0);
    if (n <= 0) return std::nullopt;
    at += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::optional<std::string> read_line(int fd) {
  return relay_wire::read_line([fd](char& c) { return ::recv(fd, &c, 1, 0) == 1; });
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool is_dns_name(std::string_view name) {
  return !name.empty() && name.size() <= 253 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// The reply the test program gives for `target`; nothing is sent when it gives none.
TestReply ask_reply(int control, const std::string& target) {
  if (!send_all(control, std::to_string(target.size()) + "\n" + target)) return {};
  auto line = read_line(control);
  if (!line) return {};
  auto words = words_of(*line);
  if (words.size() != 3) return {};
  auto piece_bytes = relay_wire::count_of(words[0], kMaxReplyBytes);
  auto stall = relay_wire::count_of(words[1], 1);
  auto size = relay_wire::count_of(words[2], kMaxReplyBytes);
  if (!piece_bytes || !stall || !size) return {};
  auto bytes = read_exactly(control, *size);
  if (!bytes) return {};
  return TestReply{std::move(*bytes), *piece_bytes, *stall == 1};
}

// Waits until the test program closes its side of the control connection.
void wait_for_hang_up(int control) {
  pollfd hang_up{control, POLLRDHUP, 0};
  while (true) {
    int n = ::poll(&hang_up, 1, 1000);
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (hang_up.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return;
  }
}

class Relay {
 public:
  explicit Relay(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Answers the one request of a control connection, then closes it.
  void handle(int control) {
    try {
      if (auto line = read_line(control)) answer(control, words_of(*line));
    } catch (const std::exception& failure) {
      send_all(control, std::string("error ") + failure.what() + "\n");
    }
    ::close(control);
  }

 private:
  void answer(int control, const std::vector<std::string>& words) {
    if (words.size() >= 2 && words[0] == "authority") return make_authority(control, {words.begin() + 1, words.end()});
    if (words.size() == 2 && words[0] == "serve") return serve(control, authority(words[1]));
    throw std::runtime_error("unknown request");
  }

  void make_authority(int control, const std::vector<std::string>& names) {
    if (!std::all_of(names.begin(), names.end(), is_dns_name)) throw std::runtime_error("not a DNS name");
    std::lock_guard lock(mutex_);
    unsigned id = next_id_++;
    auto folder = folder_ / std::to_string(id);
    std::filesystem::create_directories(folder);
    auto& pki = authorities_[id] = std::make_unique<TestPki>(folder, names);
    std::ifstream in(pki->ca_file(), std::ios::binary);
    std::string pem{std::istreambuf_iterator<char>(in), {}};
    send_all(control, std::to_string(id) + " " + std::to_string(pem.size()) + "\n" + pem);
  }

  const TestPki& authority(const std::string& id_text) {
    auto id = relay_wire::count_of(id_text, UINT32_MAX);
    std::lock_guard lock(mutex_);
    auto found = id ? authorities_.find(static_cast<unsigned>(*id)) : authorities_.end();
    if (found == authorities_.end()) throw std::runtime_error("no such authority");
    return *found->second;
  }

  // The server lives until the test program hangs up; it is closed before the connection is.
  static void serve(int control, const TestPki& pki) {
    TlsServer server(pki, [control](const std::string& target) { return ask_reply(control, target); });
    if (!send_all(control, std::to_string(server.port()) + "\n")) return;
    wait_for_hang_up(control);
  }

  std::filesystem::path folder_;
  std::mutex mutex_;
  unsigned next_id_ = 1;
  std::map<unsigned, std::unique_ptr<TestPki>> authorities_;
};

int listen_on_loopback() {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
  std::fflush(stdout);
  return listener;
}

}  // namespace
}  // namespace kdx::test

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kdx_tls_relay FOLDER\n");
    return 2;
  }
  // The relay ends with the script that started it, however that ends.
  pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) return 0;
  ::signal(SIGPIPE, SIG_IGN);
  try {
    kdx::test::Relay relay(argv[1]);
    int listener = kdx::test::listen_on_loopback();
    while (true) {
      int control = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (control >= 0) std::thread([&relay, control] { relay.handle(control); }).detach();
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kdx_tls_relay: %s\n", failure.what());
    return 1;
  }
}
