/*
 * Reads, checks, stores and applies the λ calibration parameters. read_calib_params lays a JSON
 * record over default_calib and keeps the default where a number is out of bounds. load_calib
 * rereads the file on each call and reports each distinct problem once, and league_overlay lays a
 * league's overrides on top. calibrate_lambdas rescales the pair's total and goal difference
 * before splitting them back into home and away, while dixon_coles_tau and outcome_from_probs are
 * independent helpers.
 */
#include "lambda/calibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>

#include "base/damaged_file.h"
#include "base/json_values.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "lambda/calibration_detail.h"

namespace corvane {
namespace {

// Every key here needs a case in number_field, whose result is dereferenced without a check.
constexpr std::array<const char*, 8> NUMBER_KEYS = {"total_scale", "gd_shrink", "home_shift",  "dc_rho",
                                                    "dir_gap",     "fav_fade",  "near_draw_p", "near_draw_gd"};

// Beyond these no calibration makes sense (a fit stays well inside them); a
// value outside, or not finite, reads as missing.
struct Bounds {
  const char* key;
  double lo, hi;
};
constexpr std::array<Bounds, 8> BOUNDS = {{{"total_scale", 0.0, 5.0},
                                           {"gd_shrink", 0.0, 5.0},
                                           {"home_shift", -3.0, 3.0},
                                           {"dc_rho", -1.0, 1.0},
                                           {"dir_gap", 0.0, 1.0},
                                           {"fav_fade", 0.0, 1.0},
                                           {"near_draw_p", 0.0, 1.0},
                                           {"near_draw_gd", 0.0, 5.0}}};
constexpr double MAX_FITTED = 1e9;

bool in_bounds(std::string_view key, double v) {
  for (const Bounds& b : BOUNDS)
    if (key == b.key) return std::isfinite(v) && v >= b.lo && v <= b.hi;
  return std::isfinite(v);
}

// Each problem of the calibration file is said once per process: the file is
// read for every match.
void warn_once(const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard lock(mutex);
    // The lock covers only the set, so the warning is written outside it, and a message raced by
    // two threads is written once.
    if (!said.insert(message).second) return;
  }
  warn_file_problem("lambda_calib", message);
}

std::string invalid_value_text(std::string_view where, const ojson& v, std::string_view then) {
  return "校准文件 " + calib_file().string() + " 中 " + std::string(where) + " 的值 " + dump_json(v, -1) +
         " 超出合理范围，" + std::string(then);
}

std::optional<double>* number_field(CalibParams& c, std::string_view key) {
  if (key == "total_scale") return &c.total_scale;
  if (key == "gd_shrink") return &c.gd_shrink;
  if (key == "home_shift") return &c.home_shift;
  if (key == "dc_rho") return &c.dc_rho;
  if (key == "dir_gap") return &c.dir_gap;
  if (key == "fav_fade") return &c.fav_fade;
  if (key == "near_draw_p") return &c.near_draw_p;
  if (key == "near_draw_gd") return &c.near_draw_gd;
  return nullptr;
}

}  // namespace

CalibParams default_calib() {
  CalibParams c;
  c.total_scale = 0.88;
  c.gd_shrink = 0.68;
  c.home_shift = -0.1;
  c.dc_rho = 0.12;
  c.dir_gap = 0.15;
  c.fav_fade = 0.22;
  c.near_draw_p = 0.27;
  c.near_draw_gd = 0.22;
  c.n_fitted = 13;
  c.note = "默认：按 222 场对照调高 dir_gap 至 0.15、收紧近乎定义";
  return c;
}

ojson CalibParams::to_json() const {
  ojson j = ojson::object();
  // Missing values are written as JSON null rather than left out; leagues alone is left out when
  // absent.
  j["total_scale"] = json_opt(total_scale);
  j["gd_shrink"] = json_opt(gd_shrink);
  j["home_shift"] = json_opt(home_shift);
  j["dc_rho"] = json_opt(dc_rho);
  j["dir_gap"] = json_opt(dir_gap);
  j["fav_fade"] = json_opt(fav_fade);
  j["near_draw_p"] = json_opt(near_draw_p);
  j["near_draw_gd"] = json_opt(near_draw_gd);
  j["n_fitted"] = n_fitted ? ojson(*n_fitted) : ojson(nullptr);
  j["note"] = note ? ojson(*note) : ojson(nullptr);
  if (leagues) j["leagues"] = *leagues;
  return j;
}

// Drops the list of rejected keys; load_calib takes the full reading so it can warn about them.
CalibParams CalibParams::from_json(const ojson& j) { return read_calib_params(j).params; }

CalibReading read_calib_params(const ojson& j) {
  // Keys the file has replace the defaults, also with null; a value of the
  // wrong type reads as null; a number out of bounds keeps the default.
  CalibReading reading{default_calib(), {}};
  CalibParams& c = reading.params;
  if (!j.is_object()) return reading;
  for (const char* key : NUMBER_KEYS) {
    if (!j.contains(key)) continue;
    auto v = json_num(j, key);
    if (v && !in_bounds(key, *v)) {
      reading.invalid.push_back(key);
      continue;
    }
    *number_field(c, key) = v;
  }
  if (j.contains("n_fitted")) {
    auto v = json_num(j, "n_fitted");
    // NaN fails both comparisons and is rejected; an accepted count is rounded, so 12.6 becomes
    // 13.
    if (v && !(*v >= 0 && *v <= MAX_FITTED)) {
      reading.invalid.push_back("n_fitted");
    } else {
      c.n_fitted = v ? std::optional<long long>(std::llround(*v)) : std::nullopt;
    }
  }
  if (j.contains("note")) {
    const ojson& v = j["note"];
    c.note = v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
  }
  // A leagues value that is not an object is ignored, leaving none.
  if (j.contains("leagues") && j["leagues"].is_object()) c.leagues = j["leagues"];
  return reading;
}

std::filesystem::path calib_file() { return export_dir() / "lambda_calib.json"; }

CalibParams load_calib() {
  const auto path = calib_file();
  SmallJsonFile file = read_small_json_object(path);
  if (file.damaged()) warn_once("校准文件 " + path.string() + " 已损坏（" + file.problem + "），本次使用默认值");
  if (!file.ok()) return default_calib();
  CalibReading reading = read_calib_params(file.value);
  // Each rejected key is named together with its stored value.
  for (const auto& key : reading.invalid) warn_once(invalid_value_text(key, file.value[key], "改用默认值"));
  return reading.params;
}

std::filesystem::path save_calib(const CalibParams& calib) {
  auto path = calib_file();
  // The file may hold hand-written settings: a damaged one is kept, never overwritten.
  SmallJsonFile old = read_small_json_object(path);
  if (old.damaged())
    keep_bad_file(path, "校准文件", old.problem, "新的校准从默认值算起（原文件中手写的设置可从另存的文件找回）",
                  "lambda_calib");
  write_json_atomic(path, calib.to_json());
  return path;
}

CalibParams league_overlay(const CalibParams& c, std::string_view league) {
  CalibParams out = c;
  if (!c.leagues || !c.leagues->is_object()) return out;
  // The league name is stripped before lookup, and only six of the eight numbers can be
  // overridden; the near-draw values cannot.
  auto it = c.leagues->find(strip_unicode(league));
  if (it == c.leagues->end() || !it->is_object()) return out;
  for (const char* key : {"total_scale", "gd_shrink", "home_shift", "fav_fade", "dc_rho", "dir_gap"}) {
    auto v = json_num(*it, key);
    if (!v) continue;
    // A bad league value is warned about and skipped but not recorded, unlike the file's top-level
    // keys.
    if (!in_bounds(key, *v)) {
      warn_once(invalid_value_text("leagues." + it.key() + "." + key, (*it)[key], "不采用这项联赛设置"));
      continue;
    }
    *number_field(out, key) = *v;
  }
  return out;
}

// Zero counts as missing, so a stored 0 never takes effect: a total_scale of 0 scales by the
// fallback instead.
double calib_value(const std::optional<double>& v, double fallback) { return (v && *v != 0.0) ? *v : fallback; }

std::pair<double, double> calibrate_lambdas(double home_lambda, double away_lambda,
                                            const std::optional<CalibParams>& calib, std::string_view league) {
  // A passed calib still gets the league overlay; without one the file is read on every call.
  CalibParams c = league_overlay(calib ? *calib : load_calib(), league);
  // Inputs are floored at 0.15. With the defaults, 1.8 and 0.9 give a total of 2.7×0.88 = 2.376
  // and a difference of 0.9×0.68 − 0.1 = 0.512; below 0.85 no fade applies, so the pair is (1.444,
  // 0.932).
  double h = std::max(0.15, home_lambda);
  double a = std::max(0.15, away_lambda);
  double tot = h + a;
  double gd = h - a;
  tot *= calib_value(c.total_scale, 1.0);
  gd *= calib_value(c.gd_shrink, 1.0);
  gd += calib_value(c.home_shift, 0.0);
  // Only clear favourites are faded, and the factor never drops below 0.45, so a fav_fade above
  // 0.55 adds nothing.
  if (std::fabs(gd) >= 0.85) gd *= std::max(0.45, 1.0 - calib_value(c.fav_fade, 0.0));
  // The 0.2 floor per side can raise the total above the scaled one.
  h = std::max(0.2, (tot + gd) / 2.0);
  a = std::max(0.2, (tot - gd) / 2.0);
  return {round_to(h, 3), round_to(a, 3)};
}

double dixon_coles_tau(int h, int a, double lh, double la, double rho) {
  if (h == 0 && a == 0) return 1.0 - lh * la * rho;
  if (h == 0 && a == 1) return 1.0 + lh * rho;
  if (h == 1 && a == 0) return 1.0 + la * rho;
  if (h == 1 && a == 1) return 1.0 - rho;
  return 1.0;
}

Direction outcome_from_probs(double p_home, double p_draw, double p_away, double gap) {
  std::array<std::pair<Direction, double>, 3> order = {
      {{Direction::home, p_home}, {Direction::draw, p_draw}, {Direction::away, p_away}}};
  std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  // E.g. 0.45, 0.30, 0.25 with gap 0.07 is a home win, but 0.40, 0.35, 0.25 is a draw; a draw is
  // returned even when it is the least likely outcome.
  if (order[0].second - order[1].second < gap) return Direction::draw;
  return order[0].first;
}

}  // namespace corvane
