#pragma once
// Plain HTTP GET over libcurl. The caller reads the status and decodes the body;
// a time-out, a failed connection and a body that is not JSON are told apart.
// TLS peer and host verification always stay on.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json_file.h"

namespace corvane {

using HttpParams = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;        // may already carry a query
  HttpParams query;       // appended in order, values percent-encoded (commas kept)
  HttpParams headers;
  std::chrono::milliseconds timeout{15000};
};

enum class HttpFailure {
  none,        // an answer came (any status)
  timeout,     // no complete answer within the time-out
  connection,  // refused, unreachable, reset or closed without an answer, TLS failure
  other,       // anything else libcurl reports
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::none;
  std::string error;  // libcurl's text when failure != none
  long status = 0;
  std::string body;

  bool answered() const { return failure == HttpFailure::none; }
  // The body as JSON; nullopt when it is not JSON.
  std::optional<ojson> json() const;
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
  enum class Kind { timeout, connection, not_json, other };
  HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// GET and decode the body as JSON whatever the status. Throws HttpError
// (timeout / connection / other) when no answer came, not_json when the body is no JSON.
ojson http_get_json(const HttpRequest& request);

}  // namespace corvane
