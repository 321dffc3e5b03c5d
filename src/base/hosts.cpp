/*
 * Reads each host setting from its environment variable on every call, trims trailing slashes, and
 * falls back to the default with a warning when the value is not an http or https origin.
 */
#include "base/hosts.h"

#include <cstdlib>
#include <regex>

#include "base/logging.h"

namespace corvane {

namespace {

std::string host_setting(const char* env_name, const char* fallback) {
  const char* raw = std::getenv(env_name);
  if (!raw || !*raw) return fallback;
  std::string value = raw;
  while (!value.empty() && value.back() == '/') value.pop_back();
  static const std::regex form(R"(https?://[A-Za-z0-9.\-]+(:[0-9]{1,5})?|https?://\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)");
  if (!std::regex_match(value, form)) {
    get_logger("root")->warn("{} 的值无效（应为 scheme://host[:port]）：{}，改用 {}", env_name, raw, fallback);
    return fallback;
  }
  return value;
}

}  // namespace

std::string api_host() { return host_setting("CORVANE_API_HOST", DEFAULT_API_HOST); }
std::string site_host() { return host_setting("CORVANE_SITE_HOST", DEFAULT_SITE_HOST); }

}  // namespace corvane
