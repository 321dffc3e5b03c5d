#include "app/window_layout.h"

#include <algorithm>
#include <cstdint>

#include "base/json_file.h"

namespace corvane {

namespace {

// 1–6 digits from `pos`; advances it.
std::optional<int> digits(std::string_view text, size_t& pos) {
  size_t start = pos;
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 7) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start || pos - start > 6) return std::nullopt;
  return value;
}

// "+N", "-N" or "+-N" (a toolkit writes a negative offset either way).
std::optional<int> offset(std::string_view text, size_t& pos) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  bool negative = text[pos++] == '-';
  if (pos < text.size() && text[pos] == '-') {
    negative = !negative;
    ++pos;
  }
  auto v = digits(text, pos);
  if (!v) return std::nullopt;
  return negative ? -*v : *v;
}

bool inside(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const ScreenArea& s) {
  return x >= s.x && y >= s.y && x + w <= std::int64_t(s.x) + s.width && y + h <= std::int64_t(s.y) + s.height;
}

double ratio(const ojson& saved, const char* key, double fallback, double lo, double hi) {
  std::optional<double> v = json_num(saved, key);
  double r = (v && *v != 0.0) ? *v : fallback;
  return std::clamp(r, lo, hi);
}

}  // namespace

std::optional<WindowGeometry> parse_window_geometry(std::string_view text) {
  WindowGeometry g;
  size_t pos = 0;
  auto w = digits(text, pos);
  if (!w || pos >= text.size() || text[pos++] != 'x') return std::nullopt;
  auto h = digits(text, pos);
  if (!h || *w < 1 || *h < 1) return std::nullopt;
  g.width = *w;
  g.height = *h;
  if (pos == text.size()) return g;
  auto x = offset(text, pos);
  auto y = x ? offset(text, pos) : std::nullopt;
  if (!y || pos != text.size()) return std::nullopt;
  g.has_position = true;
  g.x = *x;
  g.y = *y;
  return g;
}

WindowGeometry fit_window_geometry(const std::optional<WindowGeometry>& stored, const std::vector<ScreenArea>& screens,
                                   int min_width, int min_height) {
  if (!stored) return FIRST_START_GEOMETRY;
  const std::int64_t w = std::max(stored->width, min_width), h = std::max(stored->height, min_height);
  for (const ScreenArea& s : screens) {
    if (s.width <= 0 || s.height <= 0) continue;
    const bool fits = stored->has_position ? inside(stored->x, stored->y, w, h, s) : w <= s.width && h <= s.height;
    if (fits) return *stored;
  }
  return FIRST_START_GEOMETRY;
}

WindowLayout read_window_layout(const ojson& saved, const std::vector<ScreenArea>& screens, int min_width,
                                int min_height) {
  WindowLayout layout;
  const ojson empty = ojson::object();
  const ojson& rec = saved.is_object() ? saved : empty;
  const std::string geometry = json_str(rec, "geometry");
  layout.geometry = fit_window_geometry(geometry.empty() ? std::nullopt : parse_window_geometry(geometry), screens,
                                        min_width, min_height);
  layout.h_ratio = ratio(rec, "h_ratio", layout.h_ratio, 0.55, 0.85);
  layout.v_ratio = ratio(rec, "v_ratio", layout.v_ratio, 0.42, 0.72);
  return layout;
}

}  // namespace corvane
