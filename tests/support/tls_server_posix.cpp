#include "support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kdx::test {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

PkeyPtr new_key() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  require(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  require(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A random positive serial number. Every authority and certificate made here must differ by
// issuer and serial, as real ones do: Windows' certificate chain engine remembers certificates by
// them across requests (and wine's across processes), and would check a new server certificate
// against an earlier test's authority of the same name.
std::uint64_t random_serial() {
  std::uint64_t serial = 0;
  require(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "serial");
  return (serial >> 1) | 1;
}

// A certificate for `key` named `common_name`, valid from an hour ago for a day, with a random
// serial. The issuer is the certificate itself when `issuer` is null.
X509Ptr new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer) {
  X509Ptr cert(X509_new());
  require(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  require(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), random_serial()) == 1, "serial");
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer != nullptr ? issuer : cert.get()));
  return cert;
}

// Whether both halves of a P-256 ECDSA signature are full 32-byte numbers.
bool has_full_length_halves(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  require(parsed != nullptr, "signature");
  bool full = BN_num_bytes(ECDSA_SIG_get0_r(parsed)) == 32 && BN_num_bytes(ECDSA_SIG_get0_s(parsed)) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

// Signs until neither half of the signature is shorter than the curve: wine's certificate chain
// engine takes such a signature for a bad one (Windows does not), so about one loopback test in a
// hundred would fail under wine. ECDSA signing is randomised, so a new signature comes quickly.
void sign(X509* cert, EVP_PKEY* issuer_key) {
  do {
    require(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "signing");
  } while (!has_full_length_halves(cert));
}

void write_pem(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "wb");
  require(file != nullptr, "PEM file");
  bool ok = PEM_write_X509(file, cert) == 1;
  std::fclose(file);
  require(ok, "PEM writing");
}

// The request target of a request line "GET /path HTTP/1.1".
std::string request_target(const std::string& head) {
  auto first = head.find(' ');
  if (first == std::string::npos) return {};
  auto second = head.find(' ', first + 1);
  return head.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

}  // namespace

struct TestPki::Keys {
  PkeyPtr server_key;
  X509Ptr server_cert;
};

TestPki::TestPki(const std::filesystem::path& folder, const std::vector<std::string>& server_names)
    : ca_file_(folder / "test_ca.pem"), keys_(std::make_unique<Keys>()) {
  PkeyPtr ca_key = new_key();
  X509Ptr ca = new_certificate(ca_key.get(), "Test Authority " + std::to_string(random_serial()), nullptr);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  sign(ca.get(), ca_key.get());
  write_pem(ca_file_, ca.get());

  std::string names;
  for (const auto& name : server_names) names += (names.empty() ? "DNS:" : ",DNS:") + name;
  keys_->server_key = new_key();
  keys_->server_cert = new_certificate(keys_->server_key.get(), server_names.front(), ca.get());
  X509* cert = keys_->server_cert.get();
  add_extension(cert, ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, ca.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(cert, ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(cert, ca.get(), NID_subject_alt_name, names);
  add_extension(cert, ca.get(), NID_authority_key_identifier, "keyid");
  sign(cert, ca_key.get());
}

TestPki::~TestPki() = default;

struct TlsServer::Context {
  SSL_CTX* ssl = nullptr;
  int listener = -1;
  ~Context() {
    SSL_CTX_free(ssl);
    if (listener >= 0) ::close(listener);
  }
  void serve_one(TlsServer& server, int client);
};

TlsServer::TlsServer(const TestPki& pki, Responder respond)
    : respond_(std::move(respond)), context_(std::make_unique<Context>()) {
  // A client that hangs up mid-reply must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  context_->ssl = SSL_CTX_new(TLS_server_method());
  require(context_->ssl != nullptr, "TLS context");
  require(SSL_CTX_use_certificate(context_->ssl, pki.keys().server_cert.get()) == 1, "server certificate");
  require(SSL_CTX_use_PrivateKey(context_->ssl, pki.keys().server_key.get()) == 1, "server key");

  context_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int listener = context_->listener;
  require(listener >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  require(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  require(::listen(listener, 8) == 0, "listen");
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
  stopping_ = true;
  thread_.join();
}

void TlsServer::serve() {
  while (!stopping_) {
    pollfd ready{context_->listener, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    int client = ::accept4(context_->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A client that stops talking must not hold the server for ever, yet a slow handshake of a
    // sanitizer build on a busy machine must still be served.
    timeval limit{30, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    context_->serve_one(*this, client);
    ::close(client);
  }
}

void TlsServer::Context::serve_one(TlsServer& server, int client) {
  SSL* session = SSL_new(ssl);
  SSL_set_fd(session, client);
  if (SSL_accept(session) != 1) {
    SSL_free(session);
    return;
  }
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int n = SSL_read(session, buffer, sizeof buffer);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  // A client that gave up during or right after the handshake sent no request to record.
  if (head.find("\r\n\r\n") == std::string::npos) {
    SSL_free(session);
    return;
  }
  TestReply reply = server.answer(request_target(head));
  std::size_t step = reply.piece_bytes == 0 ? reply.bytes.size() : reply.piece_bytes;
  for (std::size_t at = 0; at < reply.bytes.size(); at += step) {
    std::size_t n = std::min(step, reply.bytes.size() - at);
    if (SSL_write(session, reply.bytes.data() + at, static_cast<int>(n)) <= 0) break;
  }
  while (reply.stall && !server.stopping_) {
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, 20) > 0 && SSL_read(session, buffer, sizeof buffer) <= 0) break;
  }
  SSL_shutdown(session);
  SSL_free(session);
}

std::optional<std::string> tls_server_unavailable() { return std::nullopt; }

}  // namespace kdx::test
