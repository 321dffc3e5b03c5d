#pragma once
// UTF-8 text helpers. Case mapping and white space follow Unicode (ICU), so
// names in any script compare the same way everywhere in the program.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
// Number of code points (invalid bytes count one each).
size_t codepoint_count(std::string_view s);
// Code points [start, start+count) as UTF-8.
std::string utf8_substr(std::string_view s, size_t start, size_t count = std::u32string::npos);
// Leading and trailing Unicode white space removed.
std::string strip_unicode(std::string_view s);
// Full Unicode lower / upper case mapping (root locale).
std::string to_lower_unicode(std::string_view s);
std::string to_upper_unicode(std::string_view s);
bool is_unicode_space(char32_t c);
// Split on a byte string; empty parts kept.
std::vector<std::string> split(std::string_view s, std::string_view sep);
// The parts with `sep` between them.
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string s, std::string_view from, std::string_view to);

}  // namespace corvane
