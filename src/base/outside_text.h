#pragma once
// Bounds for texts that come from outside (server answers, result rows): a team,
// league or match name longer than any real one is cut, so that no later name
// search or file write pays for a hostile length.
#include <string>
#include <string_view>

namespace corvane {

// Longest name kept, in bytes: real names are under 60 bytes of UTF-8.
constexpr size_t MAX_NAME_BYTES = 200;

// `text` cut to at most `max_bytes` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, size_t max_bytes = MAX_NAME_BYTES);

}  // namespace corvane
