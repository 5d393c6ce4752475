#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/path_text.hpp"
#include "platform/https.hpp"

namespace kdx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Kestrelon/0.1";
constexpr long kPieceBytes = 16384;
constexpr std::size_t kMaxHostBytes = 253;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using SlistHandle = std::unique_ptr<curl_slist, SlistDeleter>;

// The library's process-wide set-up, done once before the first request of any thread.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A bare host name: letters, digits, dots and hyphens only, so no scheme, port, user or path
// can ride along into the URL.
bool is_bare_host(std::string_view host) {
  return !host.empty() && host.size() <= kMaxHostBytes && std::all_of(host.begin(), host.end(), is_host_char);
}

// A request target: "/" first, then visible ASCII only.
bool is_request_path(std::string_view path) {
  return !path.empty() && path.front() == '/' &&
         std::all_of(path.begin(), path.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// What one transfer keeps while libcurl drives it.
struct Transfer {
  CURL* curl = nullptr;
  std::uint64_t max_bytes = 0;
  std::chrono::milliseconds idle_timeout{};
  Clock::time_point last_activity = Clock::now();
  Bytes body;
};

long response_status(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Refuses a piece that is not part of a 200 body or that would pass the limit, before keeping it;
// answering fewer bytes than offered makes libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t piece = size * count;
  if (piece == 0) return 0;
  if (response_status(transfer.curl) != 200) return 0;
  if (piece > transfer.max_bytes - transfer.body.size()) return 0;
  transfer.body.insert(transfer.body.end(), data, data + piece);
  transfer.last_activity = Clock::now();
  return piece;
}

std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->last_activity = Clock::now();
  return size * count;
}

// Ends a transfer that has waited longer than the idle time-out for its next bytes. The wait is
// counted from the end of the TLS handshake; until then the connect time-out bounds it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  curl_off_t handshake_done = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
  auto now = Clock::now();
  if (handshake_done == 0) {
    transfer.last_activity = now;
    return 0;
  }
  return now - transfer.last_activity > transfer.idle_timeout ? 1 : 0;
}

bool configure(CURL* curl, const std::string& url, const HttpsOptions& options, Transfer& transfer,
               curl_slist* resolve) {
  bool ok = true;
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Certificates are checked against the trusted authorities and the host name, not for
  // revocation. With Windows' TLS library (Schannel) libcurl would otherwise ask the authority's
  // revocation servers and refuse the site whenever they cannot be reached; the system's own HTTP
  // client checks no revocation by default, and OpenSSL (Linux, which ignores this option) none.
  set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_BUFFERSIZE, kPieceBytes);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, on_progress);
  set(CURLOPT_XFERINFODATA, &transfer);
  // libcurl takes file names as UTF-8 bytes (its Windows build widens them itself).
  const std::string ca_file = path_to_utf8(options.ca_file);
  if (!ca_file.empty()) set(CURLOPT_CAINFO, ca_file.c_str());
  if (resolve != nullptr) {
    set(CURLOPT_RESOLVE, resolve);
    set(CURLOPT_NOPROXY, "*");
  }
  return ok;
}

}  // namespace

std::optional<Bytes> https_get(std::string_view host, std::string_view path, std::uint64_t max_bytes,
                               const HttpsOptions& options) {
  if (!is_bare_host(host) || !is_request_path(path)) return std::nullopt;
  init_curl_once();
  CurlHandle curl(curl_easy_init());
  if (!curl) return std::nullopt;

  std::string host_text(host);
  std::string url = "https://" + host_text + ":" + std::to_string(options.port) + std::string(path);
  SlistHandle resolve;
  if (!options.connect_address.empty()) {
    std::string entry = host_text + ":" + std::to_string(options.port) + ":" + options.connect_address;
    resolve.reset(curl_slist_append(nullptr, entry.c_str()));
    if (!resolve) return std::nullopt;
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.max_bytes = max_bytes;
  transfer.idle_timeout = options.idle_timeout;
  if (!configure(curl.get(), url, options, transfer, resolve.get())) return std::nullopt;
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  if (response_status(curl.get()) != 200) return std::nullopt;
  return std::move(transfer.body);
}

std::optional<Bytes> https_get(std::string_view host, std::string_view path, std::uint64_t max_bytes) {
  return https_get(host, path, max_bytes, HttpsOptions{});
}

std::optional<Bytes> download_https(std::string_view host, std::string_view path, std::uint64_t max_bytes) {
  return https_get(host, path, max_bytes);
}

}  // namespace kdx
