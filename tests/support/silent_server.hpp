#pragma once

#include <cstdint>

namespace kdx::test {

// A loopback server that takes connections and never answers: a download from it waits until its
// time-out. POSIX only.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer() { close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  // Closing resets the waiting connections, so a download ends at once.
  void close();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace kdx::test
