/*
 * UTF-8 helpers built on a lenient decoder and a code-point encoder, with ICU for white space and
 * case mapping. Positional work (counting, substrings, stripping) decodes to UTF-32 and encodes
 * back, so positions count code points, not bytes. Split, join, prefix, suffix and replace work on
 * bytes without decoding.
 */
#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvane {

namespace {

// Decodes one code point; invalid sequences yield U+FFFD and advance one byte.
char32_t decode(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A continuation
  // byte or a byte from 0xF8 up gives 0.
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A bad lead byte, or a sequence cut off by the end, yields one U+FFFD for that single byte, so
  // decoding always moves on.
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    // On the first following byte that is not 10xxxxxx, only the lead byte is used up: E4 41 gives
    // U+FFFD, then "A".
    if ((cc >> 6) != 0x2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

// Writes 1 to 4 bytes chosen by the value's range; U+00E9 becomes C3 A9.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string icu_to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::u32string utf8_to_u32(std::string_view s) {
  std::u32string out;
  // The result never has more code points than the input has bytes.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out += decode(s, i);
  return out;
}

std::string u32_to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) encode(c, out);
  return out;
}

size_t codepoint_count(std::string_view s) {
  size_t n = 0;
  // Counts what decode yields, so each invalid byte counts as one character.
  for (size_t i = 0; i < s.size(); ++n) decode(s, i);
  return n;
}

std::string utf8_substr(std::string_view s, size_t start, size_t count) {
  std::u32string u = utf8_to_u32(s);
  // A start at or past the end gives an empty text; substr clips count, so npos runs to the end.
  if (start >= u.size()) return {};
  return u32_to_utf8(std::u32string_view(u).substr(start, count));
}

// The range 0x1C to 0x1F holds the information separators, which Unicode White_Space leaves out.
bool is_unicode_space(char32_t c) {
  // The white space of str.strip(): Unicode White_Space plus the separators.
  return u_isUWhiteSpace(static_cast<UChar32>(c)) || (c >= 0x1C && c <= 0x1F);
}

std::string strip_unicode(std::string_view s) {
  std::u32string u = utf8_to_u32(s);
  size_t b = 0, e = u.size();
  while (b < e && is_unicode_space(u[b])) ++b;
  while (e > b && is_unicode_space(u[e - 1])) --e;
  return u32_to_utf8(std::u32string_view(u).substr(b, e - b));
}

std::string to_lower_unicode(std::string_view s) {
  // The root locale keeps language rules, such as Turkish dotless i, out of the mapping.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  return icu_to_utf8(u);
}

std::string to_upper_unicode(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Full mapping can change the length: upper case of ß is SS.
  u.toUpper(icu::Locale::getRoot());
  return icu_to_utf8(u);
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would match everywhere, so the whole text becomes one part.
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t pos = 0;
  while (true) {
    size_t next = s.find(sep, pos);
    if (next == std::string_view::npos) {
      // The last part is kept even when empty: "a,b," gives "a", "b", "".
      out.emplace_back(s.substr(pos));
      return out;
    }
    out.emplace_back(s.substr(pos, next - pos));
    pos = next + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// substr clips to the size, so a prefix longer than s never matches.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty `from` would match at every position without moving on.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Scanning resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" on "a" gives "aa".
    pos += to.size();
  }
  return s;
}

}  // namespace corvane
