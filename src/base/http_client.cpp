/*
 * Sends one HTTP request through a libcurl easy handle, following redirects itself one hop at a
 * time so each target can be checked against the first URL's origin, with one deadline shared by
 * all hops. The body streams into a BodySink that refuses it once it would pass the limit. Every
 * failure becomes an HttpFailure with text, and status and body are then cleared, so a caller sees
 * either an answer or a reason. http_get_json turns those failures into HttpError exceptions and
 * the body into JSON.
 */
#include "base/http_client.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <curl/curl.h>

namespace corvane {

namespace {

// call_once runs curl_global_init a single time, however many threads send their first request
// together.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Stops the transfer the moment the body would pass its limit, so a huge answer
// is never held whole (a compressed one is counted after decoding).
struct BodySink {
  std::string* body;
  size_t max;
  // Set when a chunk was refused, so the write error that follows is reported as too_large.
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  // Compares with the room left rather than adding to the size, so nothing wraps: with max 100 and
  // 95 bytes held, a 10-byte chunk exceeds the 5 left and is refused; min keeps the room at 0 once
  // the body holds max.
  if (n > sink->max - std::min(sink->max, sink->body->size())) {
    sink->too_large = true;
    return n == 0 ? 1 : 0;  // any count other than n ends the transfer
  }
  sink->body->append(data, n);
  return n;
}

// 16 << 20 gives "16 MiB"; 1000 gives "1000 字节".
std::string size_text(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " 字节";
}

// scheme://host:port of a URL, lower case, the default port filled in; "" when it does not parse.
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      out = std::string(scheme) + "://" + host + ":" + port;
      for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// The official API reads pool lists as "had,hhad": commas stay as they are.
std::string encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Every other byte, each byte of a multi-byte UTF-8 character included, becomes %XX: "a b,c"
    // gives "a%20b,c".
    if (is_unreserved(c) || c == ',') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Time-outs, network or TLS failures and a size limit hit before the body arrives are told apart;
// any other code is other.
HttpFailure classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpFailure::connection;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFailure::too_large;
    default:
      return HttpFailure::other;
  }
}

// The usual connection failures named in Chinese, libcurl's own words kept after.
std::string with_cause(CURLcode code, const std::string& detail) {
  const char* cause = nullptr;
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      cause = "无法连接到服务器（连接被拒绝或不可达）";
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      cause = "无法解析主机名";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      cause = "服务器证书校验失败（证书不受信任或与主机名不符）";
      break;
    case CURLE_SSL_CONNECT_ERROR:
      cause = "TLS 握手失败";
      break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      cause = "连接中断";
      break;
    default:
      break;
  }
  // A refused connection gives the Chinese cause followed by libcurl's text in brackets; unlisted
  // codes keep libcurl's text alone.
  return cause ? std::string(cause) + "（" + detail + "）" : detail;
}

}  // namespace

// too_large and redirect already carry whole Chinese sentences, so only the other kinds get a
// prefix.
std::string http_failure_text(const HttpResponse& response) {
  switch (response.failure) {
    case HttpFailure::none:
      return "";
    case HttpFailure::timeout:
      return "请求超时: " + response.error;
    case HttpFailure::connection:
      return "网络连接失败: " + response.error;
    case HttpFailure::too_large:
    case HttpFailure::redirect:
      return response.error;
    case HttpFailure::other:
      return "请求失败: " + response.error;
  }
  return response.error;
}

std::optional<ojson> HttpResponse::json() const { return parse_json_text(body); }

bool HttpResponse::json_too_deep() const { return !json_depth_within(body); }

// Unlisted codes keep only the number: 418 gives "HTTP 418".
std::string http_status_text(long status) {
  std::string text = "HTTP " + std::to_string(status);
  const char* meaning = nullptr;
  switch (status) {
    case 400:
      meaning = "请求有误";
      break;
    case 401:
    case 403:
      meaning = "拒绝访问";
      break;
    case 404:
      meaning = "地址不存在";
      break;
    case 429:
      meaning = "请求过于频繁";
      break;
    case 500:
      meaning = "服务器内部错误";
      break;
    case 502:
      meaning = "网关错误";
      break;
    case 503:
      meaning = "服务暂不可用";
      break;
    case 504:
      meaning = "网关超时";
      break;
    default:
      break;
  }
  if (meaning) text += std::string("（") + meaning + "）";
  return text;
}

std::string build_url(const std::string& url, const HttpParams& query) {
  std::string out = url;
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [key, value] : query) {
    out += sep;
    out += encode(key);
    out += '=';
    out += encode(value);
    sep = '&';
  }
  return out;
}

HttpResponse http_get(const HttpRequest& request) { return http_send("GET", request); }

HttpResponse http_send(const std::string& method, const HttpRequest& request, const std::string& body,
                       const std::string& content_type) {
  global_init();
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.failure = HttpFailure::other;
    response.error = "curl_easy_init failed";
    return response;
  }
  // The query is encoded once; redirect targets are used as the server gives them.
  std::string url = build_url(request.url, request.query);
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  bool get = method == "GET";
  if (!get) headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
  char error_text[CURL_ERROR_SIZE] = {0};

  if (get) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  // A non-positive time-out takes the 60-second ceiling; the deadline is fixed once here and
  // shared by every hop.
  const auto total = request.timeout.count() > 0 ? request.timeout : HTTP_TIMEOUT_CEILING;
  const auto deadline = std::chrono::steady_clock::now() + total;
  BodySink sink{&response.body, request.max_body_bytes};
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: safe in worker threads
  // Redirects are followed below, one hop at a time, so that each target can be checked.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Lets libcurl refuse early when the server announces a larger length; the sink still catches a
  // body sent without one.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  // An empty string accepts every encoding libcurl supports and decodes the body, so the sink
  // counts decoded bytes.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  // Origin of the first URL; an unparsable one leaves it empty, and then every redirect is
  // refused.
  const std::string origin = origin_of(url);
  for (int hop = 0;; ++hop) {
    // Each hop gets only what is left: with 15000 ms and a first hop of 4000 ms, the next may take
    // at most about 11000 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      response.failure = HttpFailure::timeout;
      response.error = "请求总时长超过 " + std::to_string(total.count()) + " 毫秒";
      break;
    }
    // Cleared per hop so an earlier message is never reported for a later failure.
    error_text[0] = 0;
    // A redirect's own body is dropped, leaving only the final answer's.
    response.body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
      // The sink's flag is checked first, since a refused chunk surfaces as a plain write error.
      response.failure = sink.too_large ? HttpFailure::too_large : classify(code);
      if (response.failure == HttpFailure::too_large)
        response.error = "返回内容超过 " + size_text(request.max_body_bytes) + " 上限，已拒收";
      else
        response.error = with_cause(code, error_text[0] ? error_text : curl_easy_strerror(code));
      break;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    // Only GET follows redirects; another method, a status outside 300–399 or a 3xx without a
    // target ends the loop as an answer with that status.
    if (!get || response.status < 300 || response.status > 399 || !next) break;
    const std::string target = next;
    // http to https on the same host counts as another origin and is refused.
    if (origin.empty() || origin_of(target) != origin) {
      response.failure = HttpFailure::redirect;
      response.error = "拒绝跳转到其他站点: " + target;
      break;
    }
    // Redirects from hops 0 to 4 are followed; a response at hop 5 that redirects again fails, so
    // at most HTTP_MAX_REDIRECTS are followed.
    if (hop >= HTTP_MAX_REDIRECTS) {
      response.failure = HttpFailure::redirect;
      response.error = "重定向次数超过 " + std::to_string(HTTP_MAX_REDIRECTS) + " 次";
      break;
    }
    url = target;
  }
  // answered() is then the only thing a caller needs to check.
  if (response.failure != HttpFailure::none) {
    response.status = 0;
    response.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

ojson http_get_json(const HttpRequest& request, long* status) {
  HttpResponse response = http_get(request);
  // Written before any throw; after a failure it is 0, as http_send cleared it.
  if (status) *status = response.status;
  switch (response.failure) {
    case HttpFailure::none:
      break;
    case HttpFailure::timeout:
      throw HttpError(HttpError::Kind::timeout, http_failure_text(response));
    case HttpFailure::connection:
      throw HttpError(HttpError::Kind::connection, http_failure_text(response));
    case HttpFailure::too_large:
      throw HttpError(HttpError::Kind::too_large, http_failure_text(response));
    case HttpFailure::redirect:
      throw HttpError(HttpError::Kind::redirect, http_failure_text(response));
    case HttpFailure::other:
      throw HttpError(HttpError::Kind::other, http_failure_text(response));
  }
  // Decoded whatever the status, so an error status with a JSON body still returns the JSON.
  auto value = response.json();
  // json() does not say why it failed, so the depth check picks the message.
  if (!value && response.json_too_deep())
    throw HttpError(HttpError::Kind::not_json, "返回的 JSON 嵌套超过 " + std::to_string(JSON_MAX_DEPTH) +
                                                   " 层，不予采用 (" + http_status_text(response.status) + ")");
  if (!value)
    throw HttpError(HttpError::Kind::not_json, "返回内容不是 JSON (" + http_status_text(response.status) + ")");
  return *value;
}

}  // namespace corvane
