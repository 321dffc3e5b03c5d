#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/paths.h"
#include "lambda/calibration.h"
#include "review/calib_fit.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

class CalibFit : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
};

FitItem item(const std::string& actual, std::optional<double> gd, std::optional<double> total, Probs1x2 probs = {},
             const std::string& dir = "") {
  ComparisonItem it;
  it.home = "甲";
  it.away = "乙";
  it.gd = gd;
  it.total = total;
  it.actual = actual;
  return FitItem{it, probs, dir};
}

// n items that predicted exactly what happened: ratios 1.0, gd errors 0.
std::vector<FitItem> exact_items(int n) { return std::vector<FitItem>(n, item("2:1", 1.0, 3.0)); }

Probs1x2 probs(double h, double d, double a) { return {h, d, a, true}; }

}  // namespace

TEST_F(CalibFit, NeedsSixUsableItemsAndDampsTowardTheResults) {
  EXPECT_FALSE(fit_calib_from_items(exact_items(5)).has_value());
  EXPECT_FALSE(fs::exists(calib_file()));

  // Unusable items do not count: no or full-width-only colon, total 0, gd null.
  ojson items = exact_items(5);
  for (auto bad : {item("", 1.0, 3.0), item("2：1", 1.0, 3.0), item("2:x", 1.0, 3.0), item("2:1", 1.0, 0.0),
                   item("2:1", nullptr, 3.0), item("2:1", 1.0, nullptr)}) {
    items.push_back(bad);
  }
  EXPECT_FALSE(fit_calib_from_items(items).has_value());
  EXPECT_FALSE(fs::exists(calib_file()));

  auto fit = fit_calib_from_items(exact_items(6));
  ASSERT_TRUE(fit.has_value());
  EXPECT_EQ(fit->n_fitted, 6);
  EXPECT_EQ(fit->total_scale, 0.934);
  EXPECT_EQ(fit->home_shift, -0.1);
  EXPECT_EQ(fit->gd_shrink, 0.68);
  EXPECT_EQ(fit->fav_fade, 0.22);
  EXPECT_EQ(fit->dir_gap, 0.15);
  EXPECT_EQ(fit->dc_rho, 0.12);
  EXPECT_EQ(*fit->note, "由最近对照 6 场更新：总量×0.934 主场-0.10 gd_shrink=0.68 dir_gap=0.15 fav_fade=0.22");
  EXPECT_EQ(load_calib(), *fit);
}

TEST_F(CalibFit, ClampsStartsFromTheFileAndKeepsLeagues) {
  CalibParams base = default_calib();
  base.home_shift = 0.0;  // a stored 0 restarts from -0.1
  base.dc_rho = 0.2;
  base.leagues = ojson{{"英超", {{"gd_shrink", 0.5}}}};
  save_calib(base);

  // Home sides won 3:0 where 1.0 / 2.0 was expected: every value hits its upper clamp.
  ojson items = ojson::array();
  for (int i = 0; i < 6; ++i) items.push_back(item("3:0", 1.0, 2.0));
  auto fit = fit_calib_from_items(items);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->total_scale, 1.05);
  EXPECT_EQ(fit->home_shift, 0.05);
  EXPECT_EQ(fit->gd_shrink, 0.45);
  EXPECT_EQ(fit->fav_fade, 0.45);
  EXPECT_EQ(fit->dc_rho, 0.2);
  EXPECT_EQ(fit->leagues, base.leagues);
  EXPECT_EQ(*fit->note, "由最近对照 6 场更新：总量×1.05 主场+0.05 gd_shrink=0.45 dir_gap=0.15 fav_fade=0.45");

  // A tiny predicted total is used but adds no ratio: the median stays that of
  // the other items. 1:0 against a total of 0.25 alone would give ratio 4.
  ojson small = exact_items(5);
  small.push_back(item("1:0", 1.0, 0.25));
  save_calib(default_calib());
  auto f2 = fit_calib_from_items(small);
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->n_fitted, 6);
  EXPECT_EQ(f2->total_scale, 0.934);
}

TEST_F(CalibFit, DirectionGapSearch) {
  // 30 hits at a gap of 0.22 and 10 misses at 0.4: every candidate up to 0.2
  // has 40 pairs at 75 %, above it fewer than 30 pairs -> 0.2.
  ojson items = ojson::array();
  for (int i = 0; i < 30; ++i) items.push_back(item("2:1", 1.0, 3.0, probs(0.5, 0.28, 0.22)));
  for (int i = 0; i < 10; ++i) items.push_back(item("1:2", -1.0, 3.0, probs(0.6, 0.2, 0.2)));
  auto fit = fit_calib_from_items(items);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->dir_gap, 0.2);

  // 20 pairs (>= 12, but under 30 at every candidate): the gap stays.
  save_calib(default_calib());
  ojson few = ojson::array();
  for (int i = 0; i < 20; ++i) few.push_back(item("2:1", 1.0, 3.0, probs(0.7, 0.2, 0.1)));
  EXPECT_EQ(fit_calib_from_items(few)->dir_gap, 0.15);

  // "_dir" decides the predicted direction over the probabilities; "_p1x2" wins
  // over "p_1x2". Here every pair misses, so no candidate beats the start rate.
  save_calib(default_calib());
  ojson dirs = ojson::array();
  for (int i = 0; i < 40; ++i) {
    ojson it = item("2:1", 1.0, 3.0, probs(0.7, 0.2, 0.1));
    it["_p1x2"] = probs(0.1, 0.2, 0.7);
    it["_dir"] = i < 20 ? "客" : "";
    dirs.push_back(it);
  }
  EXPECT_EQ(fit_calib_from_items(dirs)->dir_gap, 0.15);
}

TEST_F(CalibFit, RefitReadsEveryArchiveWithItsRows) {
  fs::path dir = export_dir();
  // Day 1: six judged items, each row predicted 主 with a 0.4 lead.
  auto archive = [&](const std::string& day, int n, const std::string& prefix, ojson source = nullptr) {
    ojson rows = ojson::array(), items = ojson::array();
    for (int i = 0; i < n; ++i) {
      std::string num = prefix + std::to_string(i);
      rows.push_back({{"match_num", num}, {"summary", {{"dir", "主"}, {"p_1x2", probs(0.6, 0.2, 0.2)}}}});
      if (!source.is_null()) rows.back()["lambda_source"] = source;
      items.push_back(item("2:1", 1.0, 3.0, nullptr, num));
    }
    items.push_back(item("", 1.0, 3.0, nullptr, "none"));  // no result yet
    write_json_atomic(dir / ("lambda_" + day + ".json"),
                      {{"rows", rows}, {"tickets", ojson::object()}, {"comparison", {{"items", items}}}, {"day", day}});
  };
  archive("20261201", 6, "a");
  archive("20261202", 5, "b");
  // Skipped: a corrupt archive, one without comparison, the ledger, odd names.
  write_text_atomic(dir / "lambda_20261203.json", "{\"rows\": [");
  write_json_atomic(dir / "lambda_20261204.json", {{"rows", ojson::array()}});
  write_json_atomic(dir / "lambda_accuracy.json", {{"days", ojson::object()}});
  write_json_atomic(dir / "lambda_20261205.json", {{"comparison", {{"items", {1, "x", nullptr}}}}, {"rows", "bad"}});
  CalibParams before = load_calib();
  EXPECT_FALSE(refit_from_all_archives().has_value());  // 11 items with a result
  EXPECT_EQ(load_calib(), before);
  EXPECT_FALSE(fs::exists(calib_file()));
  // Rows whose λ was read off the market teach the recipe's calibration nothing.
  archive("20261208", 4, "m", {{"kind", "odds"}, {"pool", "had"}});
  EXPECT_FALSE(refit_from_all_archives().has_value());

  archive("20261206", 1, "c", {{"kind", "graph"}, {"matches", 20}});
  auto fit = refit_from_all_archives(dir);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->n_fitted, 12);
  EXPECT_EQ(load_calib(), *fit);
  EXPECT_EQ(fit->dir_gap, 0.15);  // 12 pairs, fewer than 30 at every candidate

  // With 42 judged items the rows' probabilities (a 0.4 lead, always right)
  // move the gap to the largest candidate.
  archive("20261207", 30, "d");
  auto wide = refit_from_all_archives(dir);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->n_fitted, 42);
  EXPECT_EQ(wide->dir_gap, 0.3);

  EXPECT_FALSE(refit_from_all_archives(dir / "missing").has_value());
}
