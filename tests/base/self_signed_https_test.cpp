// A real TLS host on 127.0.0.1 whose certificate nobody vouches for: the fetch
// layer refuses it before a request is sent, and says why in Chinese.
#include <chrono>

#include <gtest/gtest.h>

#include "base/http_client.h"
#include "support/self_signed_https_server.h"

using namespace corvane;

TEST(SelfSignedHttps, TheHostIsRefusedAndTheCertificateNamedAsTheCause) {
  const std::string body = R"({"success":true})";
  SelfSignedHttpsServer server(body);
  // The host speaks TLS and answers: what follows fails on the certificate alone.
  ASSERT_EQ(server.get_unverified("/probe"), body);
  const size_t served = server.requests();

  HttpRequest req;
  req.url = server.base_url() + "/gateway/x.qry";
  req.timeout = std::chrono::seconds(10);
  HttpResponse r = http_get(req);
  EXPECT_EQ(r.failure, HttpFailure::connection) << r.error;
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(http_failure_text(r).rfind("网络连接失败: 服务器证书校验失败（证书不受信任或与主机名不符）（", 0), 0u)
      << http_failure_text(r);
  try {
    http_get_json(req);
    ADD_FAILURE() << "an answer from a host with a self-signed certificate";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::connection);
    EXPECT_NE(std::string(e.what()).find("服务器证书校验失败"), std::string::npos) << e.what();
  }
  EXPECT_EQ(server.requests(), served);  // nothing got past the handshake
}
