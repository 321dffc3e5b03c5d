#include "review/calib_fit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/damaged_file.h"
#include "base/numbers.h"
#include "base/text.h"
#include "review/archive_store.h"

namespace corvane {
namespace {

// The refit corrects the recipe's own biases: a row whose λ was read off the
// market, or made by the fitted model, has none of them to teach.
bool went_through_calibration(const MatchRow& row) {
  if (row.lambda_model == "dc") return false;
  return !row.lambda_source || row.lambda_source->calibrated();
}

struct GapPair {
  double gap;
  int hit;
};

// "h:a" with an ASCII colon somewhere; the full-width colon then also counts.
bool has_result(const ComparisonItem& item) { return item.actual.find(':') != std::string::npos; }

std::optional<std::pair<long long, long long>> read_actual(const ComparisonItem& item) {
  if (!has_result(item)) return std::nullopt;
  const std::string actual = replace_all(item.actual, "：", ":");
  auto colon = actual.find(':');
  auto h = parse_int(std::string_view(actual).substr(0, colon));
  auto a = parse_int(std::string_view(actual).substr(colon + 1));
  if (!h || !a) return std::nullopt;
  return std::make_pair(*h, *a);
}

double mean(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  double s = 0.0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double best_dir_gap(const std::vector<GapPair>& pairs, double start) {
  if (pairs.size() < 12) return start;
  double best_gap = start, best_rate = 0.5;
  for (double cand : {0.1, 0.12, 0.15, 0.18, 0.2, 0.25, 0.3}) {
    int count = 0, hits = 0;
    for (const auto& p : pairs) {
      if (p.gap >= cand) {
        ++count;
        hits += p.hit;
      }
    }
    if (count < 30) continue;
    double rate = static_cast<double>(hits) / count;
    if (rate >= best_rate + 0.03 || (rate >= best_rate - 0.005 && cand > best_gap)) {
      best_gap = cand;
      best_rate = rate;
    }
  }
  return best_gap;
}

}  // namespace

std::vector<FitItem> fit_items_of_day(const std::vector<MatchRow>& rows, const ComparisonResult& comparison) {
  std::map<std::string, const MatchRow*> rows_by_num;
  for (const auto& row : rows) rows_by_num.emplace(row.match_num, &row);
  std::vector<FitItem> out;
  for (const ComparisonItem& item : comparison.items) {
    if (!has_result(item)) continue;
    FitItem fit{item, item.p_1x2, ""};
    auto found = rows_by_num.find(item.match_num);
    if (found != rows_by_num.end()) {
      const MatchRow& row = *found->second;
      if (!went_through_calibration(row)) continue;
      if (row.summary) {
        if (row.summary->p_1x2.present) fit.probs = row.summary->p_1x2;
        fit.dir = row.summary->dir;
      }
    }
    out.push_back(std::move(fit));
  }
  return out;
}

std::optional<CalibParams> fit_calib(const CalibParams& base, const std::vector<FitItem>& items) {
  long long n = 0;
  std::vector<double> ratios, gd_errors, strong_errors;
  std::vector<GapPair> pairs;
  for (const FitItem& fit : items) {
    const ComparisonItem& item = fit.item;
    auto score = read_actual(item);
    if (!score) continue;
    if (!item.total || *item.total == 0.0 || !item.gd) continue;
    const double total = *item.total, gd = *item.gd;
    const auto [h, a] = *score;
    ++n;
    if (total > 0.3) ratios.push_back(static_cast<double>(h + a) / total);
    const double err = static_cast<double>(h - a) - gd;
    gd_errors.push_back(err);
    if (std::llabs(h - a) >= 2) strong_errors.push_back(err);

    if (fit.probs.present) {
      const double ph = fit.probs.home, pd = fit.probs.draw, pa = fit.probs.away;
      std::vector<double> sorted = {ph, pd, pa};
      std::sort(sorted.begin(), sorted.end(), std::greater<>());
      std::string predicted = fit.dir;
      if (predicted.empty()) predicted = outcome_from_probs(ph, pd, pa, 0.07);
      const std::string actual = h > a ? "主" : h < a ? "客" : "平";
      pairs.push_back(GapPair{sorted[0] - sorted[1], predicted == actual ? 1 : 0});
    }
  }
  if (n < 6) return std::nullopt;

  const double med = ratios.empty() ? 1.0 : median(ratios);
  const double mean_g = mean(gd_errors);
  const double total_scale = std::clamp(0.55 * calib_value(base.total_scale, 0.88) + 0.45 * med, 0.76, 1.05);
  const double home_shift = std::clamp(calib_value(base.home_shift, -0.1) + 0.25 * mean_g, -0.22, 0.05);
  const double gd_shrink = std::clamp(calib_value(base.gd_shrink, 0.68) - 0.15 * std::max(0.0, mean_g), 0.45, 0.85);
  double fav_fade = calib_value(base.fav_fade, 0.22);
  if (!strong_errors.empty()) {
    fav_fade = std::clamp(fav_fade + 0.2 * std::max(0.0, mean(strong_errors)), 0.1, 0.45);
  }
  const double dir_gap = best_dir_gap(pairs, calib_value(base.dir_gap, 0.15));

  CalibParams out = base;
  out.total_scale = round_to(total_scale, 3);
  out.home_shift = round_to(home_shift, 3);
  out.gd_shrink = round_to(gd_shrink, 3);
  out.fav_fade = round_to(fav_fade, 3);
  out.dir_gap = round_to(dir_gap, 3);
  out.n_fitted = n;
  out.note = "由最近对照 " + std::to_string(n) + " 场更新：总量×" + format_shortest(*out.total_scale) + " 主场" +
             format_signed(*out.home_shift, 2) + " gd_shrink=" + format_shortest(*out.gd_shrink) +
             " dir_gap=" + format_shortest(*out.dir_gap) + " fav_fade=" + format_shortest(*out.fav_fade);
  return out;
}

std::optional<CalibParams> refit_after_compare(const CalibParams& current, const std::vector<FitItem>& day_items,
                                               const std::function<std::vector<FitItem>()>& compared_items) {
  // The day's own step reads the items as judged; the rows' predictions join in
  // over every day.
  std::vector<FitItem> judged;
  judged.reserve(day_items.size());
  for (const FitItem& fit : day_items) judged.push_back(FitItem{fit.item, fit.item.p_1x2, ""});
  std::optional<CalibParams> day = fit_calib(current, judged);
  if (!day) return std::nullopt;
  const std::vector<FitItem> all = compared_items();
  if (all.size() < 12) return day;
  if (auto wide = fit_calib(*day, all)) return wide;
  return day;
}

std::vector<FitItem> archived_fit_items() {
  std::vector<FitItem> out;
  for_each_archive([&](const StoredArchive& stored) {
    // A damaged day is left out here, said once; the day's own save keeps it aside.
    if (stored.damaged()) warn_file_problem("lambda_calib", stored.damage_text() + "，重新拟合时跳过该日");
    if (!stored.ok() || !stored.payload.comparison) return;
    std::vector<FitItem> day = fit_items_of_day(stored.payload.rows, *stored.payload.comparison);
    out.insert(out.end(), std::make_move_iterator(day.begin()), std::make_move_iterator(day.end()));
  });
  return out;
}

}  // namespace corvane
