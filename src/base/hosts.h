#pragma once
// Where the official lottery web API and site live. Both are settings so that
// the program can be pointed at another server (tests use a local one).
#include <string>

namespace corvane {

constexpr const char* DEFAULT_API_HOST = "https://webapi.sporttery.cn";
constexpr const char* DEFAULT_SITE_HOST = "https://www.sporttery.cn";

// CORVANE_API_HOST, else the default; scheme://host[:port] without a trailing "/".
// A value that is not of that form is ignored with a warning. Read on every call.
std::string api_host();
// CORVANE_SITE_HOST, else the default; same rules.
std::string site_host();

}  // namespace corvane
