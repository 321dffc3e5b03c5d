#include "support/self_signed_https_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace corvane {

namespace {

// Frees the key and certificate when the constructor returns, and also when make_self_signed
// throws partway; a field still null is passed to the free calls as is.
struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~KeyAndCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// A fresh P-256 key and a certificate for 127.0.0.1 (name and address) that it signs itself.
void make_self_signed(KeyAndCert& kc) {
  kc.key = EVP_EC_gen("P-256");
  kc.cert = X509_new();
  if (!kc.key || !kc.cert) throw std::runtime_error("no key or certificate");
  X509* c = kc.cert;
  // Version value 2 means an X.509 v3 certificate, which is what carries the subject alt name
  // extension added below.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), 1);
  // Valid from an hour ago until a day ahead, so a small clock difference does not make it expired
  // or not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, kc.key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer set equal to subject: the certificate names itself as its signer.
  X509_set_issuer_name(c, name);
  // The address matches, so the only fault a client can find is the missing trust.
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, c, c, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (!san || !X509_add_ext(c, san, -1)) throw std::runtime_error("no subject alt name");
  // X509_add_ext keeps its own copy, so the local extension is freed here.
  X509_EXTENSION_free(san);
  if (X509_sign(c, kc.key, EVP_sha256()) <= 0) throw std::runtime_error("certificate not signed");
}

}  // namespace

SelfSignedHttpsServer::SelfSignedHttpsServer(std::string body) : body_(std::move(body)) {
  KeyAndCert kc;
  make_self_signed(kc);
  server_ = std::make_unique<httplib::SSLServer>(kc.cert, kc.key);  // the context keeps its own references
  if (!server_->is_valid()) throw std::runtime_error("the HTTPS server has no usable certificate");
  // Every path, on every GET, gets the same body; the counter only moves once a request has passed
  // the handshake.
  server_->Get(".*", [this](const httplib::Request&, httplib::Response& res) {
    ++requests_;
    res.set_content(body_, "application/json; charset=utf-8");
  });
  // Port 0 or below means no port could be bound, and the constructor throws.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits at most about one second (500 × 2 ms) for the listener; if it never comes up the
  // constructor still returns.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SelfSignedHttpsServer::~SelfSignedHttpsServer() {
  // stop() must come first: listen_after_bind blocks until stopped, so a bare join would never
  // return.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string SelfSignedHttpsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string SelfSignedHttpsServer::get_unverified(const std::string& path) const {
  httplib::SSLClient client("127.0.0.1", port_);
  client.enable_server_certificate_verification(false);
  client.set_connection_timeout(5);
  auto res = client.Get(path.c_str());
  // A failed connection or a reply other than 200 yields an empty string rather than an error.
  return res && res->status == 200 ? res->body : "";
}

}  // namespace corvane
