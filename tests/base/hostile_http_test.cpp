// The HTTP client against a server that answers badly on purpose: too much,
// too slowly, elsewhere, or nested without end.
#include <gtest/gtest.h>

#include "base/http_client.h"
#include "base/outside_text.h"
#include "support/fake_lottery_server.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Builds a GET to the onsale path with a poolCode query and a total time limit chosen by the
// caller, five seconds by default.
HttpRequest request_to(const FakeLotteryServer& server, std::chrono::milliseconds timeout = 5000ms) {
  HttpRequest req;
  req.url = server.base_url() + FakeLotteryServer::ONSALE_PATH;
  req.query = {{"poolCode", "had,hhad"}};
  req.timeout = timeout;
  return req;
}

// Returns the message of the HttpError that http_get_json throws, or a marker when the call
// returns. Other exception types pass through.
std::string http_error_text(const HttpRequest& req) {
  try {
    http_get_json(req);
  } catch (const HttpError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(HostileHttp, ABodyPastTheLimitIsRefusedWhileItArrives) {
  FakeLotteryServer server(false);
  HttpRequest req = request_to(server);
  // 1u << 20 is 1048576 bytes. Against a 64 MiB stream, this small limit shows an early stop
  // clearly.
  req.max_body_bytes = 1u << 20;

  // Without a length: the transfer stops soon after the limit, long before the end.
  const size_t sent = 64u << 20;
  server.push_fault(FakeFault::stream(sent));
  HttpResponse streamed = http_get(req);
  EXPECT_EQ(streamed.failure, HttpFailure::too_large) << streamed.error;
  // A refused body is dropped entirely rather than kept up to the limit.
  EXPECT_TRUE(streamed.body.empty());
  EXPECT_EQ(streamed.error, "返回内容超过 1 MiB 上限，已拒收");
  // The server sent fewer than half of the 64 MiB, so the client closed the transfer early instead
  // of reading and discarding the rest.
  EXPECT_LT(server.streamed_bytes(), sent / 2);

  // With a length that says so up front.
  server.push_fault(FakeFault::raw(std::string((1u << 20) + 1, ' ')));
  // One byte over the limit, 1048577 bytes, is refused.
  EXPECT_EQ(http_get(req).failure, HttpFailure::too_large);
  // Exactly at the limit is still an answer.
  server.push_fault(FakeFault::raw("[" + std::string((1u << 20) - 2, ' ') + "]"));
  // Two brackets plus 1048574 spaces make exactly 1048576 bytes, a valid empty JSON array.
  HttpResponse full = http_get(req);
  ASSERT_TRUE(full.answered()) << full.error;
  EXPECT_TRUE(full.json());

  server.push_fault(FakeFault::stream(sent));
  // http_get_json reports the same failure as an HttpError with the same message.
  EXPECT_EQ(http_error_text(req), "返回内容超过 1 MiB 上限，已拒收");
  // A default request allows 16 MiB.
  EXPECT_EQ(HttpRequest{}.max_body_bytes, 16u << 20);
}

TEST(HostileHttp, ADrippingAnswerEndsAtTheTotalTimeLimit) {
  FakeLotteryServer server(false);
  // Each byte comes well inside any per-read limit, the whole never within the total.
  server.push_fault(FakeFault::drip(R"({"errorCode":"0","value":{}})", 100ms));
  // At 100 ms a byte, the body of about 28 bytes needs well over the 700 ms total, so the request
  // ends as a timeout.
  HttpResponse r = http_get(request_to(server, 700ms));
  EXPECT_EQ(r.failure, HttpFailure::timeout) << r.error;
  // Bytes received before the timeout are discarded.
  EXPECT_TRUE(r.body.empty());
}

TEST(HostileHttp, RedirectsStayOnTheSameOrigin) {
  FakeLotteryServer server;
  FakeLotteryServer elsewhere;
  // same points back at this server's own origin, and other at a second server on a different
  // port.
  const std::string same = server.base_url() + FakeLotteryServer::ONSALE_PATH + "?poolCode=crs";
  const std::string other = elsewhere.base_url() + FakeLotteryServer::ONSALE_PATH + "?poolCode=crs";

  // Within the origin, relative or absolute, a redirect is followed.
  server.push_fault(FakeFault::redirect(std::string(FakeLotteryServer::ONSALE_PATH) + "?poolCode=crs", 301));
  // Faults are used in queue order: a relative 301, then an absolute 307, then the normal answer.
  server.push_fault(FakeFault::redirect(same, 307));
  HttpResponse followed = http_get(request_to(server));
  ASSERT_TRUE(followed.answered()) << followed.error;
  EXPECT_EQ(followed.status, 200);
  // The last request carries the redirect target's query, poolCode=crs, not the original had,hhad.
  EXPECT_EQ(server.requests().back().params["poolCode"], "crs");

  struct Case {
    const char* what;
    FakeFault fault;
    int times;
    std::string error_starts;
  };
  // Each case gives the fault, how many requests it answers, and the start of the expected
  // message. The loop case queues 20 redirects, so the client's cap of five ends it, not the
  // supply of faults.
  const Case cases[] = {
      {"another origin", FakeFault::redirect(other), 1, "拒绝跳转到其他站点: " + other},
      {"another port of the same host",
       FakeFault::redirect("http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/"), 1, "拒绝跳转到其他站点"},
      {"a local file", FakeFault::redirect("file:///etc/passwd"), 1, "拒绝跳转到其他站点: file:///etc/passwd"},
      {"a loop", FakeFault::redirect(same), 20, "重定向次数超过 5 次"},
  };
  for (const Case& c : cases) {
    // Faults and the request log are reset so each case starts from a fresh server state.
    server.clear_faults();
    server.clear_requests();
    server.push_fault(c.fault, "", c.times);
    HttpResponse r = http_get(request_to(server));
    EXPECT_EQ(r.failure, HttpFailure::redirect) << c.what << ": " << r.error;
    EXPECT_TRUE(r.error.starts_with(c.error_starts)) << c.what << ": " << r.error;
    // A refused redirect leaves status 0: no final answer is recorded, even though the server did
    // reply.
    EXPECT_EQ(r.status, 0) << c.what;
    // At most six requests: the first plus five followed redirects in the loop case.
    EXPECT_LE(server.request_count(), 6u) << c.what;
  }
  // The second server saw no request, so off-origin targets are refused before any connection.
  EXPECT_EQ(elsewhere.request_count(), 0u);

  // Only http and https are spoken at all.
  HttpRequest file;
  file.url = "file:///etc/passwd";
  // A file URL given directly gets no answer either.
  HttpResponse local = http_get(file);
  EXPECT_FALSE(local.answered());
  EXPECT_TRUE(local.body.empty());
}

TEST(HostileHttp, DeepNestingAndFailedStatusesGiveClearErrors) {
  FakeLotteryServer server(false);
  // 200000 bytes of balanced brackets arrive in full but are refused as JSON because of their
  // depth.
  server.push_fault(FakeFault::raw(std::string(100000, '[') + std::string(100000, ']')));
  HttpResponse deep = http_get(request_to(server));
  ASSERT_TRUE(deep.answered());
  EXPECT_FALSE(deep.json());
  // json_too_deep tells this case apart from a body that is simply not JSON.
  EXPECT_TRUE(deep.json_too_deep());

  server.push_fault(FakeFault::raw(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_EQ(http_error_text(request_to(server)), "返回的 JSON 嵌套超过 256 层，不予采用 (HTTP 200)");
  server.push_fault(FakeFault::http_status(503));
  // A 503 without a JSON body is reported as not JSON, with the status and its description added.
  EXPECT_EQ(http_error_text(request_to(server)), "返回内容不是 JSON (HTTP 503（服务暂不可用）)");
  server.push_fault(FakeFault::http_status(429));
  EXPECT_EQ(http_error_text(request_to(server)), "返回内容不是 JSON (HTTP 429（请求过于频繁）)");
  server.push_fault(FakeFault::closed());
  // The network failure message is followed by details that vary, so only its start is checked.
  EXPECT_TRUE(http_error_text(request_to(server)).starts_with("网络连接失败: "));
}

TEST(OutsideText, LongNamesAreCutOnACodePointBoundary) {
  const std::string han = "曼";  // three bytes
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  };
  // The cases cover no cut, an exact fit, one byte over, a cut that would split a three-byte
  // character, an ASCII-then-Han mix, and empty input.
  const Case cases[] = {
      {"Arsenal", 200, "Arsenal"},
      {std::string(200, 'a'), 200, std::string(200, 'a')},
      {std::string(201, 'a'), 200, std::string(200, 'a')},
      {han + han, 4, han},  // the second character would be split
      {han + han, 6, han + han},
      {"ab" + han, 3, "ab"},
      {"", 200, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_utf8(c.in, c.max), c.out) << c.in.size() << "/" << c.max;

  std::string long_name;
  for (int i = 0; i < 40000; ++i) long_name += han;
  // With the default limit, this long name is cut to 198 bytes: 66 whole three-byte characters,
  // with no character split.
  std::string cut = cut_utf8(long_name);
  EXPECT_EQ(cut.size(), 198u);
  EXPECT_EQ(cut, long_name.substr(0, 198));
}
