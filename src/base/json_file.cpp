/*
 * Reads whole files into strings and parses them into ordered JSON without throwing, after a cheap
 * nesting scan that refuses values too deep to walk recursively; it writes JSON back as text and
 * hands it to an atomic file write. JsonWriter appends to a caller-owned string and picks the text
 * by value type: integers through to_chars, doubles through json_double_text, strings through
 * append_json_string, so every output path escapes strings the same way. The accessors at the end
 * read fields from objects of unknown shape and fall back instead of throwing.
 */
#include "base/json_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "base/numbers.h"
#include "base/plain_files.h"
#include "base/utf8.h"

namespace corvane {

namespace fs = std::filesystem;

std::optional<std::string> read_text_file(const fs::path& path) {
  InputFile in = open_input_file(path);
  if (!in.ok()) return std::nullopt;
  std::string text;
  // The size is only a capacity hint; the loop reads until read returns 0, so a file that changes
  // size while being read is still read to its end.
  text.reserve(static_cast<size_t>(in.size()));
  char buf[65536];
  for (;;) {
    long n = in.read(buf, sizeof buf);
    // A negative count is a read error, and the partial text is dropped rather than returned.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// One pass counts open brackets outside strings; inside a string a backslash skips the next byte,
// so an escaped quote does not end it. Example with limit 2: [[[1]]] reaches depth 3 at the third
// '[' and gives false, while ["[[["] stays at depth 1 because those brackets are inside a string.
bool json_depth_within(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<ojson> parse_json_text(std::string_view body) {
  // substr on a body shorter than three bytes yields a shorter view, so empty input needs no
  // separate check.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!json_depth_within(body)) return std::nullopt;
  // With a null callback and allow_exceptions set to false, malformed text yields a discarded
  // value instead of an exception.
  ojson value = ojson::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ojson> read_json_file(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  return parse_json_text(*text);
}

namespace {

// Holds a reference to the output string, which must outlive the writer. A negative indent_ gives
// one line with ':' between key and value; otherwise each element starts on its own line indented
// depth times indent_ spaces.
class JsonWriter {
 public:
  JsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}

  // Example with indent 2: {"a":[1]} becomes {, then "\n  \"a\": [", then "\n    1", then "\n  ]",
  // then "\n}"; with indent -1 it stays {"a":[1]}.
  void value(const ojson& v, int depth) {
    switch (v.type()) {
      case ojson::value_t::null:
        out_ += "null";
        break;
      case ojson::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        break;
      case ojson::value_t::number_integer:
        integer(v.get<int64_t>());
        break;
      // Unsigned values get their own case, so a count above the int64 range is not printed as
      // negative.
      case ojson::value_t::number_unsigned:
        integer(v.get<uint64_t>());
        break;
      case ojson::value_t::number_float:
        out_ += json_double_text(v.get<double>());
        break;
      case ojson::value_t::string:
        append_json_string(out_, v.get_ref<const std::string&>());
        break;
      case ojson::value_t::array: {
        // Empty containers are written inline, so no bare newline sits between the brackets.
        if (v.empty()) {
          out_ += "[]";
          break;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& e : v) {
          if (!first) out_.push_back(',');
          first = false;
          newline(depth + 1);
          value(e, depth + 1);
        }
        newline(depth);
        out_.push_back(']');
        break;
      }
      case ojson::value_t::object: {
        if (v.empty()) {
          out_ += "{}";
          break;
        }
        out_.push_back('{');
        bool first = true;
        // ordered_json iterates in insertion order, so keys come out in the order they were
        // stored.
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (!first) out_.push_back(',');
          first = false;
          newline(depth + 1);
          append_json_string(out_, it.key());
          out_ += indent_ >= 0 ? ": " : ":";
          value(it.value(), depth + 1);
        }
        newline(depth);
        out_.push_back('}');
        break;
      }
      default:  // binary and discarded values never reach a file; the library's text serves
        out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }

 private:
  void newline(int depth) {
    if (indent_ < 0) return;
    out_.push_back('\n');
    out_.append(static_cast<size_t>(depth) * static_cast<size_t>(indent_), ' ');
  }

  template <class T>
  void integer(T v) {
    // 32 bytes hold any 64-bit integer in decimal (at most 20 characters with sign), so to_chars
    // cannot run out of room and res.ptr marks the end of the digits.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  std::string& out_;
  int indent_;
};

}  // namespace

// Examples: 0.1 gives "0.1", 3 gives "3.0", 1e20 gives "1e+20"; all are valid JSON numbers.
std::string json_double_text(double x) {
  // The JSON library's habit for values JSON cannot hold.
  if (!std::isfinite(x)) return "null";
  return format_shortest(x);
}

void append_json_string(std::string& out, std::string_view s) {
  if (!is_valid_utf8(s)) {
    // Broken UTF-8 only comes from outside records; let the JSON library mend it.
    out += ojson(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  append_valid_json_string(out, s);
}

void append_valid_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t start = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, k - start);
    start = k + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  // Copies the tail after the last escaped byte, or the whole text when nothing needed escaping.
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

std::string dump_json(const ojson& value, int indent) {
  std::string out;
  JsonWriter(out, indent).value(value, 0);
  return out;
}

void write_text_atomic(const fs::path& path, const std::string& content) { write_file_atomic(path, content); }

void write_json_atomic(const fs::path& path, const ojson& value) { write_text_atomic(path, dump_json(value)); }

// The fallback is returned for a non-object, a missing key or a non-string value; a number under
// the key is not turned into text.
std::string json_str(const ojson& obj, const char* key, const std::string& fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

std::optional<double> json_num(const ojson& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// false, 0 and -0.0 count as empty, but the text "0" does not; binary and discarded values fall
// through to false.
bool json_is_empty_value(const ojson& v) {
  if (v.is_null()) return true;
  if (v.is_number()) return v.get<double>() == 0.0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return v.empty();
  if (v.is_boolean()) return !v.get<bool>();
  return false;
}

}  // namespace corvane
