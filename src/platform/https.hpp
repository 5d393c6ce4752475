#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/endian.hpp"

namespace kdx {

// How one HTTPS request reaches its server. The defaults are what the program uses; tests
// point the request at a loopback server with a certificate authority of their own.
struct HttpsOptions {
  std::uint16_t port = 443;
  // When set, the connection goes to this address instead of resolving the host name; the host
  // name is still what the certificate must match.
  std::string connect_address;
  // When set, the only certificate authorities trusted; else the system's store.
  std::filesystem::path ca_file;
  // Bounds name resolution, the connection and the TLS handshake together.
  std::chrono::milliseconds connect_timeout{5500};
  // Bounds every wait for the next bytes, in either direction, once connected.
  std::chrono::milliseconds idle_timeout{3500};
};

// One blocking HTTPS GET of `path` (which begins with "/") from the bare host name `host`.
// Gives the whole response body, possibly empty, only for status 200 with a body of at most
// `max_bytes`; any failure (resolution, connection, certificate, time-out, another status, a
// redirect, a longer body) gives none. Redirects are never followed and only https is spoken.
std::optional<Bytes> https_get(std::string_view host, std::string_view path, std::uint64_t max_bytes);
std::optional<Bytes> https_get(std::string_view host, std::string_view path, std::uint64_t max_bytes,
                               const HttpsOptions& options);

// The same request under the name the application's downloads use.
std::optional<Bytes> download_https(std::string_view host, std::string_view path, std::uint64_t max_bytes);

}  // namespace kdx
