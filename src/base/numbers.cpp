#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// std::to_chars, never printf: the C library's numeric locale (a decimal comma
// under de_DE, set by a toolkit from the environment) must not reach any text.
std::string chars_of(double x, std::chars_format form, int precision) {
  std::string out(64, '\0');
  for (;;) {
    auto res = std::to_chars(out.data(), out.data() + out.size(), x, form, precision);
    if (res.ec == std::errc()) {
      out.resize(static_cast<size_t>(res.ptr - out.data()));
      return out;
    }
    out.resize(out.size() * 4);
  }
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// to_chars rounds the exact binary value and breaks exact ties to even, as
// glibc's printf does: the rounding every figure of the program follows.
std::string format_fixed(double x, int k) {
  if (!std::isfinite(x)) return std::isnan(x) ? "nan" : x < 0 ? "-inf" : "inf";
  return chars_of(x, std::chars_format::fixed, k);
}

std::string format_signed(double x, int k) {
  std::string out = format_fixed(x, k);
  return out[0] == '-' || out == "nan" ? out : "+" + out;
}

double round_to(double x, int k) {
  if (!std::isfinite(x)) return x;
  // Away from a half, x·10^k (error below 2^-22 while under 10^9) rounds to the
  // digit printf picks, and the correctly rounded quotient is the double strtod
  // reads back; only near-ties need the decimal text.
  static constexpr double POW10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (k >= 0 && k <= 8) {
    double y = x * POW10[k];
    if (std::fabs(y) < 1e9 && std::fabs(y - std::floor(y) - 0.5) > 1e-6) return std::round(y) / POW10[k];
  }
  const std::string text = format_fixed(x, k);
  double out = x;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

std::string format_percent(double p, int k) { return format_fixed(p * 100.0, k) + "%"; }

std::string format_shortest(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Shortest digits in scientific form, then laid out like a float's repr.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto epos = sci.find('e');
  int exp = std::atoi(sci.c_str() + epos + 1);
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  std::string out;
  if (exp >= -4 && exp < 16) {
    if (exp < 0) {
      out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else {
      const int whole = exp + 1;  // digits before the point
      const int zeros = whole - static_cast<int>(digits.size());
      if (zeros >= 0) {
        out = digits + std::string(static_cast<size_t>(zeros), '0') + ".0";
      } else {
        const auto cut = static_cast<size_t>(whole);
        out = digits.substr(0, cut) + "." + digits.substr(cut);
      }
    }
  }
  if (out.empty()) {
    std::string mant = digits.substr(0, 1);
    if (digits.size() > 1) mant += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    out = mant + e;
  }
  return neg ? "-" + out : out;
}

std::string format_general(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "nan" : x < 0 ? "-inf" : "inf";
  return chars_of(x, std::chars_format::general, 6);
}

std::optional<double> parse_number(std::string_view text) {
  std::string_view s = trim_ascii(text);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> parse_int(std::string_view text) {
  std::string_view s = trim_ascii(text);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace corvane
