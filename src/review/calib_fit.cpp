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
  if (row.lambda_model != LambdaModel::recipe) return false;
  return !row.lambda_source || row.lambda_source->calibrated();
}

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

double clamp_to(double v, FitBounds b) { return std::clamp(v, b.lo, b.hi); }

// One judged match: what was predicted under the parameters being refitted, and what happened.
struct Judged {
  double gd = 0, total = 0;
  long long h = 0, a = 0;
};

// The gap under which a call is 平: the one whose calls hit most often. The
// current gap stays unless another hits at least a point more often (then the
// best nearest to it), and only from 30 matches with probabilities on.
double best_dir_gap(const std::vector<std::pair<Probs1x2, std::string>>& calls, double current) {
  if (calls.size() < 30) return current;
  auto rate = [&](double gap) {
    int hits = 0;
    for (const auto& [p, actual] : calls)
      hits += direction_key(outcome_from_probs(p.home, p.draw, p.away, gap)) == actual;
    return static_cast<double>(hits) / static_cast<double>(calls.size());
  };
  const double candidates[] = {0.03, 0.05, 0.07, 0.1, 0.12, 0.15, 0.18, 0.2, 0.25, 0.3};
  double best_rate = rate(current) + 0.01;
  std::optional<double> best;
  for (double cand : candidates) {
    const double r = rate(cand);
    if (r < best_rate - 1e-12) continue;
    if (!best || r > best_rate + 1e-12 || std::fabs(cand - current) < std::fabs(*best - current)) best = cand;
    best_rate = std::max(best_rate, r);
  }
  return best.value_or(current);
}

}  // namespace

std::vector<FitItem> fit_items_of_day(const std::vector<MatchRow>& rows, const ComparisonResult& comparison) {
  std::map<std::string, const MatchRow*> rows_by_num;
  for (const auto& row : rows) rows_by_num.emplace(row.match_num, &row);
  std::vector<FitItem> out;
  for (const ComparisonItem& item : comparison.items) {
    if (!has_result(item)) continue;
    FitItem fit{item, item.p_1x2, std::nullopt, std::nullopt, ""};
    auto found = rows_by_num.find(item.match_num);
    if (found != rows_by_num.end()) {
      const MatchRow& row = *found->second;
      if (!went_through_calibration(row)) continue;
      if (row.summary) {
        if (row.summary->p_1x2.present) fit.probs = row.summary->p_1x2;
      }
      auto given = [](const std::optional<double>& v) { return v && *v > 0.0 ? v : std::nullopt; };
      if (given(row.raw_home_lambda) && given(row.raw_away_lambda)) {
        fit.raw_home_lambda = row.raw_home_lambda;
        fit.raw_away_lambda = row.raw_away_lambda;
        fit.league = row.league;
      }
    }
    out.push_back(std::move(fit));
  }
  return out;
}

std::optional<CalibParams> fit_calib(const CalibParams& base, const std::vector<FitItem>& items) {
  // Each match is judged by what the parameters being refitted predict for it
  // (from its raw λ where the row kept them); judging each by the parameters of
  // its own day would add up corrections already made, refit after refit.
  std::vector<Judged> judged;
  std::vector<std::pair<Probs1x2, std::string>> calls;
  for (const FitItem& fit : items) {
    const ComparisonItem& item = fit.item;
    auto score = read_actual(item);
    if (!score) continue;
    if (!item.total || *item.total == 0.0 || !item.gd) continue;
    Judged j{*item.gd, *item.total, score->first, score->second};
    if (fit.raw_home_lambda && fit.raw_away_lambda) {
      const auto [ch, ca] = calibrate_lambdas(*fit.raw_home_lambda, *fit.raw_away_lambda, base, fit.league);
      j.gd = ch - ca;
      j.total = ch + ca;
    }
    judged.push_back(j);
    if (fit.probs.present) {
      const std::string actual = j.h > j.a ? "主" : j.h < j.a ? "客" : "平";
      calls.emplace_back(fit.probs, actual);
    }
  }
  const long long n = static_cast<long long>(judged.size());
  if (n < 6) return std::nullopt;

  // Totals: goals against predictions summed, so a 0:0 weighs what it is
  // (a median of per-match ratios jumps between whole goals).
  double goals = 0, predicted = 0;
  std::vector<double> gd_errors;
  for (const Judged& j : judged) {
    if (j.total > 0.3) {
      goals += static_cast<double>(j.h + j.a);
      predicted += j.total;
    }
    gd_errors.push_back(static_cast<double>(j.h - j.a) - j.gd);
  }
  const double scale = calib_value(base.total_scale, 0.88);
  const double target_scale = predicted > 0 ? scale * goals / predicted : scale;
  const double total_scale = clamp_to(0.55 * scale + 0.45 * target_scale, TOTAL_SCALE_FIT);

  // Home edge: the mean of what the home side did better than predicted.
  const double mean_g = mean(gd_errors);
  const double home_shift = clamp_to(calib_value(base.home_shift, -0.1) + 0.25 * mean_g, HOME_SHIFT_FIT);

  // Spread: the slope of the results' goal differences on the predicted ones;
  // above 1 the predictions were squeezed too hard, below 1 not enough.
  double gd_shrink = clamp_to(calib_value(base.gd_shrink, 0.68), GD_SHRINK_FIT);
  if (n >= 30) {
    double mp = 0, ma = 0;
    for (const Judged& j : judged) {
      mp += j.gd;
      ma += static_cast<double>(j.h - j.a);
    }
    mp /= static_cast<double>(n);
    ma /= static_cast<double>(n);
    double cov = 0, var = 0;
    for (const Judged& j : judged) {
      cov += (j.gd - mp) * (static_cast<double>(j.h - j.a) - ma);
      var += (j.gd - mp) * (j.gd - mp);
    }
    if (var > 1e-9) {
      const double slope = std::clamp(cov / var, 0.5, 1.5);
      gd_shrink = clamp_to(gd_shrink * (1.0 + 0.15 * (slope - 1.0)), GD_SHRINK_FIT);
    }
  }

  // Favourites (a predicted edge the fade applies to): faded less when they
  // did better than predicted, more when worse.
  double fav_fade = clamp_to(calib_value(base.fav_fade, 0.22), FAV_FADE_FIT);
  std::vector<double> fav_errors;
  for (const Judged& j : judged)
    if (std::fabs(j.gd) >= 0.85) fav_errors.push_back((static_cast<double>(j.h - j.a) - j.gd) * (j.gd > 0 ? 1 : -1));
  if (fav_errors.size() >= 6) fav_fade = clamp_to(fav_fade - 0.2 * mean(fav_errors), FAV_FADE_FIT);

  const double dir_gap = clamp_to(best_dir_gap(calls, calib_value(base.dir_gap, 0.15)), DIR_GAP_FIT);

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
  // A day alone is a handful of matches: it decides whether to refit, and is
  // fitted from alone only until the compared days hold 12 matches.
  std::optional<CalibParams> day = fit_calib(current, day_items);
  if (!day) return std::nullopt;
  const std::vector<FitItem> all = compared_items();
  if (all.size() < 12) return day;
  if (auto wide = fit_calib(current, all)) return wide;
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
