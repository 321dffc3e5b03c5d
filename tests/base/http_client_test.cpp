/*
 * Tests the HTTP client against a local fake server. http_get returns a response that tells
 * answered requests apart from failures, http_get_json throws an HttpError of a given kind, and
 * build_url encodes query values. Faults queued with push_fault are used one per request in queue
 * order, so each test's calls line up with its pushes. The last test checks that api_host and
 * site_host read environment settings and fall back to defaults on empty or bad values.
 */
#include <gtest/gtest.h>

#include "base/hosts.h"
#include "base/http_client.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Sends two query values and two headers so the first test can check each arrives unchanged in the
// server's log.
HttpRequest onsale_request(const FakeLotteryServer& server, std::chrono::milliseconds timeout = 5000ms) {
  HttpRequest req;
  req.url = server.base_url() + FakeLotteryServer::ONSALE_PATH;
  req.query = {{"poolCode", "had,hhad"}, {"channel", "c"}};
  req.headers = {{"Referer", "https://example.test/"}, {"Accept", "application/json"}};
  req.timeout = timeout;
  return req;
}

}  // namespace

TEST(HttpClient, GetSendsQueryAndHeadersAndDecodesJson) {
  FakeLotteryServer server;
  HttpResponse res = http_get(onsale_request(server));
  ASSERT_TRUE(res.answered()) << res.error;
  EXPECT_EQ(res.status, 200);
  auto body = res.json();
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["errorCode"], "0");

  auto log = server.requests();
  ASSERT_EQ(log.size(), 1u);
  // The comma in had,hhad is sent unencoded, and the parameters keep their given order.
  EXPECT_EQ(log[0].target, std::string(FakeLotteryServer::ONSALE_PATH) + "?poolCode=had,hhad&channel=c");
  EXPECT_EQ(log[0].headers["Referer"], "https://example.test/");
  EXPECT_EQ(log[0].headers["Accept"], "application/json");
}

TEST(HttpClient, QueryValuesAreEncodedExceptCommas) {
  // A space becomes %20 and non-ASCII text becomes its percent-encoded UTF-8 bytes, while commas
  // stay literal.
  EXPECT_EQ(build_url("http://h/p", {{"a", "x y"}, {"b", "1,2"}, {"c", "中"}}), "http://h/p?a=x%20y&b=1,2&c=%E4%B8%AD");
  // A URL that already has a query gets the new parameters appended after &, not after a second ?.
  EXPECT_EQ(build_url("http://h/p?poolCode=crs", {{"channel", "c"}}), "http://h/p?poolCode=crs&channel=c");
}

TEST(HttpClient, TellsFailuresApart) {
  FakeLotteryServer server;
  // The four faults answer the next four requests in order: a rate-limit status, a non-JSON body,
  // a delay and a closed connection.
  server.push_fault(FakeFault::http_status(429));
  server.push_fault(FakeFault::not_json());
  server.push_fault(FakeFault::slow(1500ms));
  server.push_fault(FakeFault::closed());

  HttpResponse limited = http_get(onsale_request(server));
  // A 429 still counts as answered; failure is set only when there is no usable HTTP reply.
  EXPECT_TRUE(limited.answered());
  EXPECT_EQ(limited.status, 429);

  HttpResponse html = http_get(onsale_request(server));
  EXPECT_TRUE(html.answered());
  EXPECT_EQ(html.status, 200);
  EXPECT_FALSE(html.json());

  // 300 ms is shorter than the 1500 ms delay, so this request times out.
  HttpResponse slow = http_get(onsale_request(server, 300ms));
  EXPECT_EQ(slow.failure, HttpFailure::timeout);

  HttpResponse closed = http_get(onsale_request(server));
  EXPECT_EQ(closed.failure, HttpFailure::connection) << closed.error;

  // The port is taken from a server that is destroyed at the end of the block, so the connection
  // fails.
  int dead_port;
  {
    FakeLotteryServer gone(false);
    dead_port = gone.port();
  }
  HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(dead_port) + "/x";
  EXPECT_EQ(http_get(refused).failure, HttpFailure::connection);
}

TEST(HttpClient, GetJsonThrowsByKind) {
  FakeLotteryServer server;
  server.push_fault(FakeFault::not_json());
  server.push_fault(FakeFault::slow(1500ms));
  // A 500 status with a JSON body: http_get_json returns the body instead of throwing.
  server.push_fault(FakeFault::answer({{"errorCode", "P0001"}}, 500));
  // Turns the thrown kind into an int, or -1 when nothing is thrown, so EXPECT_EQ can print it.
  auto kind_of = [&](std::chrono::milliseconds timeout) {
    try {
      http_get_json(onsale_request(server, timeout));
    } catch (const HttpError& e) {
      return static_cast<int>(e.kind());
    }
    return -1;
  };
  EXPECT_EQ(kind_of(5000ms), static_cast<int>(HttpError::Kind::not_json));
  EXPECT_EQ(kind_of(300ms), static_cast<int>(HttpError::Kind::timeout));
  // Any status: the JSON body is the answer.
  EXPECT_EQ(http_get_json(onsale_request(server))["errorCode"], "P0001");
}

TEST(HttpClient, TlsVerificationRejectsAnUntrustedServer) {
  // A plain-HTTP server spoken to over https fails the handshake: a connection failure, never an answer.
  FakeLotteryServer server(false);
  HttpRequest req;
  req.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  req.timeout = 5000ms;
  EXPECT_EQ(http_get(req).failure, HttpFailure::connection);
}

TEST(Hosts, SettingsDefaultsAndBadValues) {
  {
    ScopedEnv a("CORVANE_API_HOST", "");
    ScopedEnv s("CORVANE_SITE_HOST", "");
    // Empty settings count as unset and give the built-in defaults.
    EXPECT_EQ(api_host(), "https://webapi.sporttery.cn");
    EXPECT_EQ(site_host(), "https://www.sporttery.cn");
  }
  {
    ScopedEnv a("CORVANE_API_HOST", "http://127.0.0.1:8123/");
    ScopedEnv s("CORVANE_SITE_HOST", "https://site.example:9443");
    // A trailing slash is dropped; a port is kept.
    EXPECT_EQ(api_host(), "http://127.0.0.1:8123");
    EXPECT_EQ(site_host(), "https://site.example:9443");
  }
  // Each bad value breaks one rule: no scheme, a scheme other than http or https, a path, or a
  // space in the host. Each falls back to the default.
  for (const char* bad : {"127.0.0.1:8123", "ftp://x", "http://host/path", "http://ho st"}) {
    ScopedEnv a("CORVANE_API_HOST", bad);
    EXPECT_EQ(api_host(), "https://webapi.sporttery.cn") << bad;
  }
}
