#pragma once
// Plain HTTP GET over libcurl. The caller reads the status and decodes the body;
// a time-out, a failed connection and a body that is not JSON are told apart.
// TLS peer and host verification always stay on. Every request is bounded: a
// total time, a body size, http/https only, and redirects within the same origin.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json_file.h"

namespace corvane {

using HttpParams = std::vector<std::pair<std::string, std::string>>;

// The largest body any request accepts; the biggest real answer is well under 1 MB.
constexpr size_t HTTP_MAX_BODY_BYTES = 16u << 20;
// Redirects followed per request, each to the same scheme, host and port.
constexpr int HTTP_MAX_REDIRECTS = 5;

struct HttpRequest {
  std::string url;   // may already carry a query
  HttpParams query;  // appended in order, values percent-encoded (commas kept)
  HttpParams headers;
  // Whole request, redirects and a slowly dripping body included. A value of
  // zero or below means the 60-second ceiling, never "no limit".
  std::chrono::milliseconds timeout{15000};
  std::chrono::milliseconds connect_timeout{10000};
  size_t max_body_bytes = HTTP_MAX_BODY_BYTES;  // a larger body is refused while it arrives
};

constexpr std::chrono::milliseconds HTTP_TIMEOUT_CEILING{60000};

enum class HttpFailure {
  none,        // an answer came (any status)
  timeout,     // no complete answer within the time-out
  connection,  // refused, unreachable, reset or closed without an answer, TLS failure
  too_large,   // the body passed max_body_bytes (refused while arriving)
  redirect,    // a redirect to another origin or scheme, or too many of them
  other,       // anything else libcurl reports (a refused scheme such as file:// included)
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::none;
  std::string error;  // what went wrong when failure != none (Chinese for too_large / redirect)
  long status = 0;
  std::string body;

  bool answered() const { return failure == HttpFailure::none; }
  // The body as JSON; nullopt when it is not JSON or nests deeper than JSON_MAX_DEPTH.
  std::optional<ojson> json() const;
  // The body is JSON text but nests too deep to be taken.
  bool json_too_deep() const;
};

HttpResponse http_get(const HttpRequest& request);
// Another method with a body (POST, DELETE, ...), same failure rules.
HttpResponse http_send(const std::string& method, const HttpRequest& request, const std::string& body = "",
                       const std::string& content_type = "application/json; charset=utf-8");

// The URL that http_get requests: url + "?"/"&" + encoded query.
std::string build_url(const std::string& url, const HttpParams& query);

// For callers that let a failed request end their work.
class HttpError : public std::runtime_error {
 public:
  enum class Kind { timeout, connection, not_json, too_large, redirect, status, other };
  HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// GET and decode the body as JSON whatever the status. Throws HttpError
// (timeout / connection / too_large / redirect / other) when no answer came,
// not_json when the body is no JSON (or nests too deep). `status` receives the HTTP status.
ojson http_get_json(const HttpRequest& request, long* status = nullptr);

// Why no answer came, in Chinese, as http_get_json says it ("网络连接失败: 服务器证书校验失败（…）");
// empty when an answer came.
std::string http_failure_text(const HttpResponse& response);

// A short Chinese reading of an HTTP status for messages: "HTTP 503（服务暂不可用）".
std::string http_status_text(long status);

}  // namespace corvane
