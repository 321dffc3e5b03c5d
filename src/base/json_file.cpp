#include "base/json_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "base/interrupt.h"
#include "base/numbers.h"

namespace corvane {

namespace fs = std::filesystem;

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool json_depth_within(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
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
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!json_depth_within(body)) return std::nullopt;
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

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF),
// the same bytes the JSON library accepts as they are.
bool valid_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (size_t k = 2; k < len; ++k) {
      unsigned char ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

class JsonWriter {
 public:
  JsonWriter(std::string& out, int indent) : out_(out), indent_(indent) {}

  void value(const ojson& v, int depth) {
    switch (v.type()) {
      case ojson::value_t::null: out_ += "null"; break;
      case ojson::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; break;
      case ojson::value_t::number_integer: integer(v.get<int64_t>()); break;
      case ojson::value_t::number_unsigned: integer(v.get<uint64_t>()); break;
      case ojson::value_t::number_float: out_ += json_double_text(v.get<double>()); break;
      case ojson::value_t::string: append_json_string(out_, v.get_ref<const std::string&>()); break;
      case ojson::value_t::array: {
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
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  std::string& out_;
  int indent_;
};

}  // namespace

std::string json_double_text(double x) {
  // The JSON library's habit for values JSON cannot hold.
  if (!std::isfinite(x)) return "null";
  return format_shortest(x);
}

void append_json_string(std::string& out, std::string_view s) {
  if (!valid_utf8(s)) {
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
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

std::string dump_json(const ojson& value, int indent) {
  std::string out;
  JsonWriter(out, indent).value(value, 0);
  return out;
}

namespace {

// A temporary of a write of `path`: "<name>.tmp-<pid>-<n>"; its pid, or 0 for any other name.
long temporary_pid(const std::string& entry, const std::string& prefix) {
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string_view rest = std::string_view(entry).substr(prefix.size());
  auto dash = rest.find('-');
  auto all_digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 9 && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1))) return 0;
  return std::stol(std::string(rest.substr(0, dash)));
}

bool process_alive(long pid) { return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Temporaries that a killed write of `path` left behind. One whose process is
// gone is removed at once; one whose pid is alive (a write in progress, or the
// pid reused) only when untouched for STALE_TEMPORARY_AGE. Other files are never touched.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::hours(1);

void remove_stale_temporaries(const fs::path& path) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + ".tmp-";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = temporary_pid(it->path().filename().string(), prefix);
    if (pid <= 0) continue;
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    bool stale = !process_alive(pid);
    if (!stale) {
      auto when = it->last_write_time(fe);
      stale = !fe && now - when > STALE_TEMPORARY_AGE;
    }
    if (stale) fs::remove(it->path(), fe);
  }
}

}  // namespace

void write_text_atomic(const fs::path& path, const std::string& content) {
  InterruptHold hold;  // Ctrl-C waits until the file is in place and no temporary is left
  fs::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);
  remove_stale_temporaries(path);
  std::random_device rd;
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("无法写入文件: " + path.string());
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) { ok = false; break; }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    fs::remove(tmp, ec);
    throw std::runtime_error("无法写入文件: " + path.string());
  }
}

void write_json_atomic(const fs::path& path, const ojson& value) {
  write_text_atomic(path, dump_json(value));
}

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

bool json_is_empty_value(const ojson& v) {
  if (v.is_null()) return true;
  if (v.is_number()) return v.get<double>() == 0.0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return v.empty();
  if (v.is_boolean()) return !v.get<bool>();
  return false;
}

}  // namespace corvane
