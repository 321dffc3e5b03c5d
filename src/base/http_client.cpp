#include "base/http_client.h"

#include <mutex>

#include <curl/curl.h>

namespace corvane {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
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
    default:
      return HttpFailure::other;
  }
}

}  // namespace

std::optional<ojson> HttpResponse::json() const {
  ojson value = ojson::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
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
  std::string url = build_url(request.url, request.query);
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  bool get = method == "GET";
  if (!get) headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
  char error_text[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (get) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: safe in worker threads
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.failure = classify(code);
    response.error = error_text[0] ? error_text : curl_easy_strerror(code);
    response.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

ojson http_get_json(const HttpRequest& request) {
  HttpResponse response = http_get(request);
  switch (response.failure) {
    case HttpFailure::none:
      break;
    case HttpFailure::timeout:
      throw HttpError(HttpError::Kind::timeout, "请求超时: " + response.error);
    case HttpFailure::connection:
      throw HttpError(HttpError::Kind::connection, "网络连接失败: " + response.error);
    case HttpFailure::other:
      throw HttpError(HttpError::Kind::other, "请求失败: " + response.error);
  }
  auto value = response.json();
  if (!value) throw HttpError(HttpError::Kind::not_json, "返回内容不是 JSON (HTTP " + std::to_string(response.status) + ")");
  return *value;
}

}  // namespace corvane
