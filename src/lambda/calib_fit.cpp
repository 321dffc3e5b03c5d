/*
 * Refits the calibration from archived comparisons of predicted and actual scores.
 * refit_from_all_archives collects every item with a result from the daily archives in name order,
 * drops those whose row's λ source is not calibrated, and attaches the row's 1X2 probabilities and
 * direction label. fit_calib_from_items then moves each parameter away from the loaded values by a
 * damped, clamped step, picks a direction gap from hit rates, and saves the new set before
 * returning it.
 */
#include "lambda/calib_fit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/damaged_file.h"
#include "base/json_values.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"
#include "lambda/lambda_source.h"

namespace corvane {
namespace {

// The refit corrects the recipe's own biases: a row whose λ was read off the
// market has none of them to teach.
bool read_off_market(const ojson& row) {
  const ojson& source = json_member(row, "lambda_source");
  // A row without a source object counts as not read off the market, so its item is kept.
  if (!source.is_object() || source.empty()) return false;
  std::optional<LambdaSource> s = LambdaSource::from_json(source);
  return s && !s->calibrated();
}

struct GapPair {
  double gap;
  int hit;
};

// "h:a" with an ASCII colon somewhere; the full-width colon then also counts.
std::optional<std::pair<long long, long long>> read_actual(const ojson& item) {
  std::string actual = json_str(item, "actual");
  if (actual.find(':') == std::string::npos) return std::nullopt;
  actual = replace_all(actual, "：", ":");
  // Once full-width colons are ASCII, the first colon splits home from away, and both sides must
  // parse as integers.
  auto colon = actual.find(':');
  auto h = parse_int(std::string_view(actual).substr(0, colon));
  auto a = parse_int(std::string_view(actual).substr(colon + 1));
  if (!h || !a) return std::nullopt;
  return std::make_pair(*h, *a);
}

const ojson* prob_record(const ojson& item) {
  // The archive-attached "_p1x2" wins over an item's own "p_1x2"; an empty object counts as
  // absent, so an empty "_p1x2" falls through.
  for (const char* key : {"_p1x2", "p_1x2"}) {
    auto it = item.find(key);
    if (it != item.end() && it->is_object() && !it->empty()) return &*it;
  }
  return nullptr;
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

// Keeps start unless a candidate gap qualifies. Only pairs whose probability lead reaches the
// candidate are counted. Their hit rate must beat the best so far by 0.03, or come within 0.005 of
// it at a larger gap. From start 0.15 and the initial 0.5, a rate of 0.52 at 0.10 passes neither
// test, while 0.50 at 0.18 is taken as the wider gap.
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
    // With fewer than 30 qualifying pairs a candidate is ignored, so between 12 and 29 pairs in
    // all always return start.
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

std::optional<CalibParams> fit_calib_from_items(const ojson& items) {
  long long n = 0;
  std::vector<double> ratios, gd_errors, strong_errors;
  std::vector<GapPair> pairs;
  if (items.is_array()) {
    for (const ojson& item : items) {
      if (!item.is_object()) continue;
      auto score = read_actual(item);
      if (!score) continue;
      auto total = json_num(item, "total");
      auto gd = json_num(item, "gd");
      // Items without a usable score, a non-zero total or a gd are not counted in n at all.
      if (!total || *total == 0.0 || !gd) continue;
      const auto [h, a] = *score;
      ++n;
      // Very small predicted totals are left out of the ratio so they cannot inflate it; with no
      // ratios the median later reads as 1.0.
      if (*total > 0.3) ratios.push_back(static_cast<double>(h + a) / *total);
      const double err = static_cast<double>(h - a) - *gd;
      gd_errors.push_back(err);
      if (std::llabs(h - a) >= 2) strong_errors.push_back(err);

      if (const ojson* probs = prob_record(item)) {
        const double ph = json_num(*probs, "主").value_or(0.0);
        const double pd = json_num(*probs, "平").value_or(0.0);
        const double pa = json_num(*probs, "客").value_or(0.0);
        std::vector<double> sorted = {ph, pd, pa};
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        std::string predicted = json_str(item, "_dir");
        // Without a stored direction label, the direction is derived from the probabilities with
        // the default 0.07 draw gap.
        if (predicted.empty()) predicted = direction_key(outcome_from_probs(ph, pd, pa, 0.07));
        const std::string actual = h > a ? "主" : h < a ? "客" : "平";
        pairs.push_back(GapPair{sorted[0] - sorted[1], predicted == actual ? 1 : 0});
      }
    }
  }
  if (n < 6) return std::nullopt;

  const CalibParams base = load_calib();
  const double med = ratios.empty() ? 1.0 : median(ratios);
  const double mean_g = mean(gd_errors);
  // E.g. a loaded total_scale of 0.88 and a median ratio of 1.1 give 0.55×0.88 + 0.45×1.1 = 0.979,
  // inside the 0.76–1.05 clamp.
  const double total_scale = std::clamp(0.55 * calib_value(base.total_scale, 0.88) + 0.45 * med, 0.76, 1.05);
  // A home side beating the predicted difference on average raises home_shift and shrinks
  // differences more: a mean error of 0.2 turns −0.1 into −0.05 and 0.68 into 0.65.
  const double home_shift = std::clamp(calib_value(base.home_shift, -0.1) + 0.25 * mean_g, -0.22, 0.05);
  const double gd_shrink = std::clamp(calib_value(base.gd_shrink, 0.68) - 0.15 * std::max(0.0, mean_g), 0.45, 0.85);
  double fav_fade = calib_value(base.fav_fade, 0.22);
  if (!strong_errors.empty()) {
    // fav_fade only grows, and only from the mean error of margins of two or more goals; with none
    // it keeps the loaded value unclamped.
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
  save_calib(out);
  return out;
}

std::optional<CalibParams> refit_from_all_archives(const std::optional<std::filesystem::path>& archive_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = archive_dir ? *archive_dir : export_dir();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;

  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == 20 && starts_with(name, "lambda_") && ends_with(name, ".json")) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());

  ojson collected = ojson::array();
  for (const auto& name : names) {
    // A damaged day is left out here, said once; the day's own save keeps it aside.
    SmallJsonFile file = read_small_json_object(dir / name);
    if (file.damaged())
      warn_file_problem("lambda_calib",
                        "存档 " + (dir / name).string() + " 已损坏（" + file.problem + "），重新拟合时跳过该日");
    if (!file.ok()) continue;
    const ojson* archive = &file.value;
    auto comparison = archive->find("comparison");
    if (comparison == archive->end() || !comparison->is_object()) continue;
    auto items = comparison->find("items");
    if (items == comparison->end() || !items->is_array() || items->empty()) continue;

    // Rows are looked up by match number; a repeated number keeps the last row.
    std::map<std::string, const ojson*> rows_by_num;
    auto rows = archive->find("rows");
    if (rows != archive->end() && rows->is_array()) {
      for (const ojson& row : *rows) {
        if (row.is_object()) rows_by_num[json_str(row, "match_num")] = &row;
      }
    }
    for (const ojson& raw : *items) {
      if (!raw.is_object()) continue;
      const std::string actual = json_str(raw, "actual");
      if (actual.empty() || actual.find(':') == std::string::npos) continue;
      ojson item = raw;
      ojson probs = ojson::object();
      ojson dir_label = nullptr;
      auto found = rows_by_num.find(json_str(raw, "match_num"));
      // An item whose row's λ came off the market is dropped entirely, not just its probabilities.
      if (found != rows_by_num.end() && read_off_market(*found->second)) continue;
      if (found != rows_by_num.end()) {
        auto summary = found->second->find("summary");
        if (summary != found->second->end() && summary->is_object()) {
          auto p = summary->find("p_1x2");
          if (p != summary->end() && p->is_object()) probs = *p;
          auto d = summary->find("dir");
          if (d != summary->end() && d->is_string()) dir_label = *d;
        }
      }
      // Set on every collected item, replacing what it carried under these keys; when no row
      // summary supplies probabilities, the empty object lets prob_record fall back to the item's
      // own "p_1x2".
      item["_p1x2"] = probs;
      item["_dir"] = dir_label;
      collected.push_back(std::move(item));
    }
  }
  // Collected items are only checked for a colon here, so fit_calib_from_items may still count
  // fewer of them than were collected.
  if (collected.size() < 12) return std::nullopt;
  return fit_calib_from_items(collected);
}

}  // namespace corvane
