#include "review/calib_fit.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/paths.h"
#include "lambda/calibration.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

FitItem item(const std::string& actual, std::optional<double> gd, std::optional<double> total, Probs1x2 probs = {}) {
  ComparisonItem it;
  it.home = "甲";
  it.away = "乙";
  it.gd = gd;
  it.total = total;
  it.actual = actual;
  return FitItem{it, probs, std::nullopt, std::nullopt, ""};
}

FitItem with_raw(FitItem f, double home, double away) {
  f.raw_home_lambda = home;
  f.raw_away_lambda = away;
  return f;
}

// n items that predicted exactly what happened: goals as predicted, gd errors 0.
std::vector<FitItem> exact_items(int n) { return std::vector<FitItem>(n, item("2:1", 1.0, 3.0)); }

Probs1x2 probs(double h, double d, double a) { return {h, d, a, true}; }

// Ten results with 1.4 home and 1.0 away goals a match.
std::vector<FitItem> home_edge_items(std::optional<std::pair<double, double>> raw) {
  std::vector<FitItem> out;
  for (const char* score : {"2:1", "1:1", "2:1", "1:0", "2:2", "0:1", "2:0", "1:2", "1:1", "2:1"}) {
    // The stored prediction is far off; with raw λ it must not matter.
    FitItem f = item(score, raw ? -5.0 : 0.104, raw ? 9.0 : 2.376);
    out.push_back(raw ? with_raw(f, raw->first, raw->second) : f);
  }
  return out;
}

}  // namespace

TEST(CalibFit, NeedsSixUsableItemsAndWritesNothing) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  const CalibParams base = default_calib();
  EXPECT_FALSE(fit_calib(base, exact_items(5)));

  // Unusable items do not count: no or full-width-only colon, total 0, gd or total missing.
  std::vector<FitItem> items = exact_items(5);
  for (auto bad : {item("", 1.0, 3.0), item("2：1", 1.0, 3.0), item("2:x", 1.0, 3.0), item("2:1", 1.0, 0.0),
                   item("2:1", std::nullopt, 3.0), item("2:1", 1.0, std::nullopt)})
    items.push_back(bad);
  EXPECT_FALSE(fit_calib(base, items));

  // Exactly right: nothing moves.
  auto fit = fit_calib(base, exact_items(6));
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->n_fitted, 6);
  EXPECT_EQ(fit->total_scale, 0.88);
  EXPECT_EQ(fit->home_shift, -0.1);
  EXPECT_EQ(fit->gd_shrink, 0.68);
  EXPECT_EQ(fit->fav_fade, 0.22);
  EXPECT_EQ(fit->dir_gap, 0.15);
  EXPECT_EQ(fit->dc_rho, 0.12);
  EXPECT_EQ(*fit->note, "由最近对照 6 场更新：总量×0.88 主场-0.10 gd_shrink=0.68 dir_gap=0.15 fav_fade=0.22");
  EXPECT_FALSE(fs::exists(calib_file()));  // the caller saves
}

TEST(CalibFit, StepsTowardTheResultsAndKeepsWhatItDoesNotFit) {
  CalibParams base = default_calib();
  base.home_shift = 0.0;  // a stored 0 restarts from -0.1
  base.dc_rho = 0.2;
  base.leagues = ojson{{"英超", {{"gd_shrink", 0.5}}}};
  // Home sides won 3:1 where 1.0 / 2.0 was expected: 4 goals for 2, one more goal of difference.
  auto fit = fit_calib(base, std::vector<FitItem>(6, item("3:1", 1.0, 2.0)));
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->total_scale, 1.05);  // 0.55 × 0.88 + 0.45 × 1.76, clamped
  EXPECT_EQ(fit->home_shift, 0.15);   // -0.1 + 0.25 × 1
  EXPECT_EQ(fit->gd_shrink, 0.68);    // fewer than 30 matches: the spread stays
  EXPECT_EQ(fit->fav_fade, 0.1);      // favourites did a goal better: 0.22 - 0.2, clamped
  EXPECT_EQ(fit->dc_rho, 0.2);
  EXPECT_EQ(fit->leagues, base.leagues);

  // Totals are weighed by their goals: a 0:0 against 0.25 predicted adds no
  // ratio of its own (under 0.3), nor does it move the scale off 0.88.
  std::vector<FitItem> small = exact_items(5);
  small.push_back(item("0:0", 0.0, 0.25));
  EXPECT_EQ(fit_calib(default_calib(), small)->total_scale, 0.88);
}

TEST(CalibFit, RawLambdasAreJudgedByTheParametersBeingRefitted) {
  // Refit after refit over the same matches settles where the predictions
  // meet the results: 2.4 goals of 2.7 raw, and 0.4 of difference from 0.3 raw × 0.68.
  CalibParams c = default_calib();
  const auto items = home_edge_items(std::make_pair(1.5, 1.2));
  for (int k = 0; k < 80; ++k) c = *fit_calib(c, items);
  EXPECT_NEAR(*c.total_scale, 2.4 / 2.7, 0.003);
  EXPECT_NEAR(*c.home_shift, 0.4 - 0.3 * 0.68, 0.004);
  EXPECT_EQ(c.gd_shrink, 0.68);

  // Judged by the stored predictions instead, the same gap is corrected again
  // at every refit and runs into the bound.
  CalibParams stale = default_calib();
  for (int k = 0; k < 80; ++k) stale = *fit_calib(stale, home_edge_items(std::nullopt));
  EXPECT_EQ(stale.home_shift, HOME_SHIFT_FIT.hi);
}

TEST(CalibFit, SpreadFollowsTheSlopeOfResultsOnPredictions) {
  // 40 matches whose goal differences run at twice the predicted ones: less shrink.
  std::vector<FitItem> wide, narrow;
  for (int k = 0; k < 40; ++k) {
    const double gd = k % 2 ? 1.0 : -1.0;
    wide.push_back(item(k % 2 ? "3:1" : "1:3", gd, 4.0));
    narrow.push_back(item("1:1", gd, 2.0));
  }
  EXPECT_EQ(fit_calib(default_calib(), wide)->gd_shrink, 0.731);    // 0.68 × (1 + 0.15 × (1.5 - 1)): slope 2 capped
  EXPECT_EQ(fit_calib(default_calib(), narrow)->gd_shrink, 0.629);  // slope 0 floored at 0.5
}

TEST(CalibFit, DirectionGapMovesOnlyForABetterHitRate) {
  // A lead of 0.15 for the home side; 25 home wins and 15 draws. Every gap up
  // to 0.15 calls 主 and hits 62.5 %; above it 平 hits 37.5 %. From 0.2 the
  // best nearest is 0.15.
  std::vector<FitItem> items;
  for (int k = 0; k < 40; ++k) items.push_back(item(k < 25 ? "1:0" : "1:1", 0.5, 2.5, probs(0.45, 0.30, 0.25)));
  CalibParams base = default_calib();
  base.dir_gap = 0.2;
  EXPECT_EQ(fit_calib(base, items)->dir_gap, 0.15);
  // Already among the best: it stays.
  base.dir_gap = 0.1;
  EXPECT_EQ(fit_calib(base, items)->dir_gap, 0.1);
  // Under 30 matches with probabilities: no search.
  base.dir_gap = 0.2;
  items.resize(29);
  EXPECT_EQ(fit_calib(base, items)->dir_gap, 0.2);
}

TEST(CalibFit, ParametersNeverLeaveTheirBounds) {
  std::mt19937 rng(11);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto goals = [&] { return std::to_string(static_cast<int>(uniform(0, 10))); };
  CalibParams c = default_calib();
  c.total_scale = 4.9;  // hand-written values far outside what a fit gives
  c.home_shift = -2.5;
  c.gd_shrink = 0.01;
  c.fav_fade = 0.99;
  c.dir_gap = 0.9;
  for (int round = 0; round < 300; ++round) {
    std::vector<FitItem> items;
    const int n = 6 + static_cast<int>(uniform(0, 60));
    for (int k = 0; k < n; ++k) {
      FitItem f = item(goals() + ":" + goals(), uniform(-6, 6), uniform(0.05, 9));
      if (uniform(0, 1) < 0.5) f = with_raw(f, uniform(0.01, 6), uniform(0.01, 6));
      if (uniform(0, 1) < 0.7) f.probs = probs(uniform(0, 1), uniform(0, 1), uniform(0, 1));
      items.push_back(f);
    }
    c = *fit_calib(c, items);
    ASSERT_GE(*c.total_scale, TOTAL_SCALE_FIT.lo);
    ASSERT_LE(*c.total_scale, TOTAL_SCALE_FIT.hi);
    ASSERT_GE(*c.home_shift, HOME_SHIFT_FIT.lo);
    ASSERT_LE(*c.home_shift, HOME_SHIFT_FIT.hi);
    ASSERT_GE(*c.gd_shrink, GD_SHRINK_FIT.lo);
    ASSERT_LE(*c.gd_shrink, GD_SHRINK_FIT.hi);
    ASSERT_GE(*c.fav_fade, FAV_FADE_FIT.lo);
    ASSERT_LE(*c.fav_fade, FAV_FADE_FIT.hi);
    ASSERT_GE(*c.dir_gap, DIR_GAP_FIT.lo);
    ASSERT_LE(*c.dir_gap, DIR_GAP_FIT.hi);
    // What the file's readers take back is what was fitted.
    ASSERT_EQ(CalibParams::from_json(c.to_json()), c);
  }
}

TEST(CalibFit, RefitAfterCompareFitsEveryDayOnceThereAreEnough) {
  const CalibParams current = default_calib();
  int asked = 0;
  auto all_of = [&](std::vector<FitItem> all) {
    return [&asked, all] {
      ++asked;
      return all;
    };
  };
  const auto day = std::vector<FitItem>(6, item("3:1", 1.0, 2.0));
  // Too few on the day: nothing, and the other days are not even read.
  EXPECT_FALSE(refit_after_compare(current, exact_items(5), all_of(exact_items(40))));
  EXPECT_EQ(asked, 0);
  // Fewer than 12 over every day: the day alone.
  EXPECT_EQ(refit_after_compare(current, day, all_of(day)), fit_calib(current, day));
  // From 12: one step over every day, from the parameters in force.
  std::vector<FitItem> all = exact_items(30);
  all.insert(all.end(), day.begin(), day.end());
  EXPECT_EQ(refit_after_compare(current, day, all_of(all)), fit_calib(current, all));
  EXPECT_EQ(asked, 2);
}

TEST(CalibFit, ArchivedItemsCarryTheirRowsPredictions) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  fs::path dir = export_dir();
  fs::create_directories(dir);
  auto archive = [&](const std::string& day, int n, const std::string& prefix, ojson extra = ojson::object()) {
    ojson rows = ojson::array(), items = ojson::array();
    for (int i = 0; i < n; ++i) {
      std::string num = prefix + std::to_string(i);
      ojson row = {{"match_num", num},
                   {"league", "英超"},
                   {"raw_home_lambda", 1.6},
                   {"raw_away_lambda", 1.1},
                   {"summary", {{"dir", "主"}, {"p_1x2", {{"主", 0.6}, {"平", 0.2}, {"客", 0.2}}}}}};
      for (auto& [k, v] : extra.items()) row[k] = v;
      rows.push_back(row);
      items.push_back({{"match_num", num}, {"gd", 1.0}, {"total", 3.0}, {"actual", "2:1"}});
    }
    items.push_back({{"match_num", "none"}, {"gd", 1.0}, {"total", 3.0}, {"actual", ""}});  // no result yet
    write_json_atomic(dir / ("lambda_" + day + ".json"),
                      {{"rows", rows}, {"tickets", ojson::object()}, {"comparison", {{"items", items}}}, {"day", day}});
  };
  archive("20261201", 6, "a");
  archive("20261202", 5, "b", {{"lambda_source", {{"kind", "graph"}, {"matches", 20}}}});
  // Left out: rows read off the market or made by the fitted model, a damaged
  // archive, one without comparison, the ledger, odd names.
  archive("20261203", 4, "m", {{"lambda_source", {{"kind", "odds"}, {"pool", "had"}}}});
  archive("20261204", 3, "d", {{"lambda_model", "dc"}});
  write_text_atomic(dir / "lambda_20261205.json", "{\"rows\": [");
  write_json_atomic(dir / "lambda_20261206.json", {{"rows", ojson::array()}});
  write_json_atomic(dir / "lambda_20261207.json", {{"comparison", {{"items", {1, "x", nullptr}}}}, {"rows", "bad"}});
  write_json_atomic(dir / "lambda_accuracy.json", {{"days", ojson::object()}});
  write_json_atomic(dir / "lambda_2026120.json", {{"rows", ojson::array()}});

  const std::vector<FitItem> items = archived_fit_items();
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items.front().item.match_num, "a0");  // oldest day first
  EXPECT_EQ(items.back().item.match_num, "b4");
  for (const FitItem& f : items) {
    EXPECT_TRUE(f.probs.present);
    EXPECT_EQ(f.probs.home, 0.6);
    EXPECT_EQ(f.raw_home_lambda, 1.6);
    EXPECT_EQ(f.raw_away_lambda, 1.1);
    EXPECT_EQ(f.league, "英超");
  }
}
