/*
 * Turns the window's saved JSON into a geometry, splitter ratios and view settings, and writes the
 * view settings back. Geometry text is parsed with digits and offset, then fit_window_geometry
 * keeps it only if it fits some screen. read_window_layout sets first_start whenever the stored
 * geometry was missing or replaced, which tells the caller to place the window with
 * first_start_geometry. Every value read is range-checked, and a value out of range counts as
 * absent.
 */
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
  // The loop reads up to seven digits so that a seventh can be seen and rejected; six digits (at
  // most 999999) cannot overflow an int. Example: "1234567" stops after seven digits and yields
  // nullopt.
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
  // Example: "-8" and "+-8" both give -8, and "+8" gives 8.
  bool negative = text[pos++] == '-';
  if (pos < text.size() && text[pos] == '-') {
    negative = !negative;
    ++pos;
  }
  auto v = digits(text, pos);
  if (!v) return std::nullopt;
  return negative ? -*v : *v;
}

// Sums in 64 bits so that a large position plus a size cannot overflow. The whole window must lie
// within the area.
bool inside(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const ScreenArea& s) {
  return x >= s.x && y >= s.y && x + w <= std::int64_t(s.x) + s.width && y + h <= std::int64_t(s.y) + s.height;
}

double ratio(const ojson& saved, const char* key, double fallback, double lo, double hi) {
  std::optional<double> v = json_num(saved, key);
  // A stored 0 counts as absent, like a missing key, and the result is then clamped. Example: an
  // h_ratio of 0.95 becomes 0.85.
  double r = (v && *v != 0.0) ? *v : fallback;
  return std::clamp(r, lo, hi);
}

}  // namespace

std::optional<WindowGeometry> parse_window_geometry(std::string_view text) {
  WindowGeometry g;
  size_t pos = 0;
  auto w = digits(text, pos);
  // Width and height must both be digits with an 'x' between them, and a zero in either is
  // rejected.
  if (!w || pos >= text.size() || text[pos++] != 'x') return std::nullopt;
  auto h = digits(text, pos);
  if (!h || *w < 1 || *h < 1) return std::nullopt;
  g.width = *w;
  g.height = *h;
  if (pos == text.size()) return g;
  auto x = offset(text, pos);
  // Once one offset is present both are needed, and nothing may follow them: "1440x900+40" is
  // rejected.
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
  // The fit is tested with the size raised to the minimum, but a fitting geometry is returned with
  // the stored size itself.
  const std::int64_t w = std::max(stored->width, min_width), h = std::max(stored->height, min_height);
  for (const ScreenArea& s : screens) {
    // Screens with no area are skipped; when no screen is usable, the first-start size is
    // returned.
    if (s.width <= 0 || s.height <= 0) continue;
    const bool fits = stored->has_position ? inside(stored->x, stored->y, w, h, s) : w <= s.width && h <= s.height;
    if (fits) return *stored;
  }
  return FIRST_START_GEOMETRY;
}

WindowGeometry first_start_geometry(const ScreenArea& screen, int min_width, int min_height) {
  if (screen.width <= 0 || screen.height <= 0) return FIRST_START_GEOMETRY;
  // Example: preferred 1440, minimum 1000 and available 1280 give a 90% cap of 1152 and a result
  // of 1152. On a 900-pixel screen the cap is 810 but min(1000, 900) = 900 wins, so the minimum
  // beats the cap while it fits.
  auto side = [](int preferred, int minimum, int available) {
    const int most = available * 9 / 10;
    return std::min(preferred, std::max(most, std::min(minimum, available)));
  };
  WindowGeometry g;
  g.width = side(FIRST_START_GEOMETRY.width, min_width, screen.width);
  g.height = side(FIRST_START_GEOMETRY.height, min_height, screen.height);
  g.has_position = true;
  // A side never exceeds the available length, so the centring offset is never negative.
  g.x = screen.x + (screen.width - g.width) / 2;
  g.y = screen.y + (screen.height - g.height) / 2;
  return g;
}

WindowLayout read_window_layout(const ojson& saved, const std::vector<ScreenArea>& screens, int min_width,
                                int min_height) {
  WindowLayout layout;
  const ojson empty = ojson::object();
  const ojson& rec = saved.is_object() ? saved : empty;
  const std::string geometry = json_str(rec, "geometry");
  const std::optional<WindowGeometry> stored = geometry.empty() ? std::nullopt : parse_window_geometry(geometry);
  layout.geometry = fit_window_geometry(stored, screens, min_width, min_height);
  // Any change made by fit_window_geometry, including the fallback, counts as a first start.
  layout.first_start = !stored || !(layout.geometry == *stored);
  layout.h_ratio = ratio(rec, "h_ratio", layout.h_ratio, 0.55, 0.85);
  layout.v_ratio = ratio(rec, "v_ratio", layout.v_ratio, 0.42, 0.72);
  return layout;
}

namespace {

std::optional<double> number_within(const ojson& rec, const char* key, double lo, double hi) {
  std::optional<double> v = json_num(rec, key);
  if (!v || !(*v >= lo && *v <= hi)) return std::nullopt;
  return v;
}

}  // namespace

RememberedView read_remembered_view(const ojson& saved) {
  RememberedView view;
  if (!saved.is_object()) return view;
  // Widths that are not numbers or fall outside 20..2000 are dropped one by one; the kept pairs
  // follow the JSON object's iteration order.
  if (auto it = saved.find("columns"); it != saved.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (!value.is_number()) continue;
      const double w = value.get<double>();
      if (w >= 20 && w <= 2000) view.column_widths.emplace_back(key, static_cast<int>(w));
    }
  }
  if (auto it = saved.find("sort"); it != saved.end() && it->is_object()) {
    view.sort_column = json_str(*it, "column");
    auto desc = it->find("descending");
    // descending is true only for an actual JSON true.
    view.sort_descending = desc != it->end() && desc->is_boolean() && desc->get<bool>();
  }
  if (auto it = saved.find("filter"); it != saved.end() && it->is_object()) {
    // An empty mode leaves filter_mode absent.
    if (std::string mode = json_str(*it, "mode"); !mode.empty()) view.filter_mode = mode;
    view.gd_band = number_within(*it, "gd_band", 0, 5);
    view.threshold = number_within(*it, "threshold", 0, 10);
    view.league = json_str(*it, "league");
  }
  // pick_count must be a whole number from 2 to 4; 3.5 or 5 reads as absent.
  if (std::optional<double> n = number_within(saved, "pick_count", 2, 4); n && *n == static_cast<int>(*n))
    view.pick_count = static_cast<int>(*n);
  view.ticket_view = json_str(saved, "ticket_view");
  view.lambda_model = json_str(saved, "lambda_model");
  return view;
}

// Replaces columns, sort and filter as whole objects, and leaves absent optionals out of filter.
// An absent pick_count is not written, so any value that record already had stays.
void write_remembered_view(ojson& record, const RememberedView& view) {
  ojson columns = ojson::object();
  for (const auto& [key, width] : view.column_widths) columns[key] = width;
  record["columns"] = columns;
  record["sort"] = ojson{{"column", view.sort_column}, {"descending", view.sort_descending}};
  ojson filter = ojson::object();
  if (view.filter_mode) filter["mode"] = *view.filter_mode;
  if (view.gd_band) filter["gd_band"] = *view.gd_band;
  if (view.threshold) filter["threshold"] = *view.threshold;
  filter["league"] = view.league;
  record["filter"] = filter;
  if (view.pick_count) record["pick_count"] = *view.pick_count;
  record["ticket_view"] = view.ticket_view;
  record["lambda_model"] = view.lambda_model;
}

}  // namespace corvane
