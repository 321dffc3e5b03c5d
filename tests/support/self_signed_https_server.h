#pragma once
// An HTTPS server on 127.0.0.1 whose certificate is made at start and signed by
// itself (for 127.0.0.1, valid now): a host that a client checking certificates
// must refuse, and one that a client skipping the check reaches.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace corvane {

class SelfSignedHttpsServer {
 public:
  // Every GET is answered 200 with `body` as JSON.
  explicit SelfSignedHttpsServer(std::string body);
  ~SelfSignedHttpsServer();
  SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
  SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;

  std::string base_url() const;  // https://127.0.0.1:PORT
  // Requests that got through the handshake to the handler.
  size_t requests() const { return requests_.load(); }
  // The body of GET `path` by a client that skips the certificate check; "" when none came.
  std::string get_unverified(const std::string& path) const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string body_;
  std::atomic<size_t> requests_{0};
};

}  // namespace corvane
