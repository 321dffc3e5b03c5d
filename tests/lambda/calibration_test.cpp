/*
 * These tests cover how the calibration record is stored and how it drives lambda calibration.
 * Each fixture test sets CORVANE_ROOT to its own folder, so calib_file, save_calib and load_calib
 * work on a fresh file. The tests show the file is read again on each calibrate_lambdas call, so
 * saving or removing it changes the next result. A reader that runs alongside a writer must see
 * only whole records. The last test, without the fixture, checks how an outcome is chosen from
 * three probabilities and the Dixon-Coles tau factor.
 */
#include <filesystem>
#include <thread>
#include <atomic>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/paths.h"
#include "lambda/calibration_detail.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;

namespace {

// Every calibration test runs against its own program folder.
class CalibFile : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};

  // Writes raw text, including empty or non-JSON text, so the loader's tolerance can be checked.
  void write_file(const std::string& text) { write_text_atomic(calib_file(), text); }
};

}  // namespace

TEST_F(CalibFile, DefaultParametersCalibrateTheWorkedPairs) {
  ASSERT_FALSE(std::filesystem::exists(calib_file()));
  struct Case {
    double h, a, want_h, want_a;
  };
  // No file exists, so these are the defaults. The first three totals are 0.88 of the input: 2.7
  // gives 1.308 + 1.068 = 2.376, and 3.5 gives 3.08. Tiny inputs are held up to 0.2 each.
  for (const Case& c : {Case{1.6, 1.1, 1.308, 1.068}, Case{2.8, 0.7, 2.058, 1.022}, Case{0.5, 3.0, 0.838, 2.242},
                        Case{0.1, 0.1, 0.2, 0.2}}) {
    auto [h, a] = calibrate_lambdas(c.h, c.a);
    EXPECT_EQ(h, c.want_h) << c.h << "/" << c.a;
    EXPECT_EQ(a, c.want_a) << c.h << "/" << c.a;
  }
}

TEST_F(CalibFile, LoadFallsBackToDefaultsAndKeepsOnlyKnownKeys) {
  EXPECT_EQ(load_calib(), default_calib());
  ojson defaults = default_calib().to_json();
  // The defaults serialise as ten keys and leave out leagues when none are set.
  EXPECT_EQ(defaults.size(), 10u);
  EXPECT_FALSE(defaults.contains("leagues"));

  // Empty text also counts as unreadable and falls back to the defaults.
  for (const char* bad : {"{not json", "[1, 2]", "\"text\"", ""}) {
    write_file(bad);
    EXPECT_EQ(load_calib(), default_calib()) << bad;
  }

  // An unknown key is dropped, a null note reads as no note, and the league override survives the
  // round trip.
  write_file(R"({"dir_gap": 0.2, "extra": 1, "note": null, "leagues": {"英超": {"gd_shrink": 0.5}}})");
  CalibParams c = load_calib();
  EXPECT_EQ(c.dir_gap, 0.2);
  EXPECT_EQ(c.total_scale, 0.88);
  EXPECT_FALSE(c.note.has_value());
  ojson j = c.to_json();
  EXPECT_FALSE(j.contains("extra"));
  // A missing note is written back as JSON null, not left out.
  EXPECT_EQ(j["note"], nullptr);
  EXPECT_EQ(j["leagues"]["英超"]["gd_shrink"], 0.5);
}

TEST_F(CalibFile, FileIsReadAfreshOnEveryCall) {
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1), std::make_pair(1.308, 1.068));
  CalibParams c = default_calib();
  c.total_scale = 1.0;
  c.gd_shrink = 1.0;
  c.home_shift = 0.05;  // gd 0.55, total 2.7
  save_calib(c);
  // With both scales at 1: the total 2.7 split around the gap 0.55 gives (2.7 + 0.55) / 2 = 1.625
  // and (2.7 − 0.55) / 2 = 1.075.
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1), std::make_pair(1.625, 1.075));
  // The defaults return on the very next call, so no earlier record is reused.
  std::filesystem::remove(calib_file());
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1), std::make_pair(1.308, 1.068));
}

TEST_F(CalibFile, SavedFileIsIndentedUnescapedAndNeverSeenHalfWritten) {
  CalibParams c = default_calib();
  c.dir_gap = 0.18;
  c.leagues = ojson{{"西甲", {{"home_shift", -0.2}}}};
  std::filesystem::path p = save_calib(c);
  EXPECT_EQ(p, export_dir() / "lambda_calib.json");
  std::string text = must_read_text(p);
  // The raw text is searched, which checks the two-space indentation and that the Chinese text is
  // written unescaped.
  EXPECT_NE(text.find("\n  \"note\": \"默认："), std::string::npos);
  EXPECT_NE(text.find("\"leagues\": {\n    \"西甲\""), std::string::npos);
  EXPECT_EQ(load_calib(), c);

  // A reader racing a writer sees either whole parameter set, never a torn file
  // (which would read as the defaults).
  CalibParams other = c;
  other.dir_gap = 0.3;
  other.note = std::string(20000, 'x');  // large enough to need several writes
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Alternates between the two records 30 times while the main thread keeps loading.
    for (int i = 0; i < 30; ++i) save_calib(i % 2 ? c : other);
    stop = true;
  });
  int reads = 0, torn = 0;
  while (!stop) {
    CalibParams seen = load_calib();
    ++reads;
    // A record equal to neither would be a torn read; load_calib would have turned it into the
    // defaults.
    if (!(seen == c) && !(seen == other)) ++torn;
  }
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0);
}

TEST_F(CalibFile, FallbacksOverlaysAndFadeThreshold) {
  // total_scale 0 counts as missing (factor 1.0); other values as in the defaults.
  write_file(R"({"total_scale": 0})");
  // The factor 1.0 keeps the total: 1.47 + 1.23 = 2.7. The gap of 0.24 is the same as in the
  // default pair.
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1), std::make_pair(1.47, 1.23));

  // Only the shrink of the league entry applies, also with blanks around the row's league.
  write_file(R"({"leagues": {"英超": {"gd_shrink": 0.5, "dir_gap": null}}})");
  // The league name is trimmed before lookup. A null dir_gap falls back to the base value 0.15
  // instead of overriding it.
  CalibParams over = league_overlay(load_calib(), " 英超 ");
  EXPECT_EQ(over.gd_shrink, 0.5);
  EXPECT_EQ(over.dir_gap, 0.15);
  // The total stays 2.376; only the gap shrinks, from 0.24 to 0.15.
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1, std::nullopt, "英超 "), std::make_pair(1.263, 1.113));
  EXPECT_EQ(calibrate_lambdas(1.6, 1.1, std::nullopt, "西甲"), std::make_pair(1.308, 1.068));

  // A given record is used instead of the file. With no shrink and no shift a
  // difference of 0.85 is faded by 1 - 0.22, 0.849 is not.
  CalibParams plain = default_calib();
  plain.total_scale = 1.0;
  plain.gd_shrink = 1.0;
  plain.home_shift = std::nullopt;
  // At 0.85 the gap is faded to 0.664 (about 0.85 × 0.78) while the total 2.85 stays; at 0.849 the
  // pair passes unchanged.
  EXPECT_EQ(calibrate_lambdas(1.85, 1.0, plain), std::make_pair(1.757, 1.093));
  EXPECT_EQ(calibrate_lambdas(1.849, 1.0, plain), std::make_pair(1.849, 1.0));
}

TEST(CalibModel, OutcomeFromProbsAndTau) {
  struct Case {
    double h, d, a, gap;
    const char* want;
  };
  // A draw is chosen when home leads draw by less than gap (0.05 < 0.07) or draw leads outright;
  // an exact home–away tie at gap 0 goes to home.
  for (const Case& c :
       {Case{0.40, 0.35, 0.25, 0.07, "平"}, Case{0.40, 0.35, 0.25, 0.04, "主"}, Case{0.30, 0.40, 0.30, 0.07, "平"},
        Case{0.30, 0.40, 0.30, 0.01, "平"}, Case{0.20, 0.25, 0.55, 0.07, "客"}, Case{0.4, 0.2, 0.4, 0.0, "主"}}) {
    EXPECT_EQ(direction_key(outcome_from_probs(c.h, c.d, c.a, c.gap)), c.want) << c.h << c.d << c.a << c.gap;
  }
  // Only the four low scores are adjusted, for example 1 − 1.5·1.2·0.12 = 0.784 at 0–0; any other
  // score keeps the factor 1.
  EXPECT_DOUBLE_EQ(dixon_coles_tau(0, 0, 1.5, 1.2, 0.12), 1 - 1.5 * 1.2 * 0.12);
  EXPECT_DOUBLE_EQ(dixon_coles_tau(0, 1, 1.5, 1.2, 0.12), 1 + 1.5 * 0.12);
  EXPECT_DOUBLE_EQ(dixon_coles_tau(1, 0, 1.5, 1.2, 0.12), 1 + 1.2 * 0.12);
  EXPECT_DOUBLE_EQ(dixon_coles_tau(1, 1, 1.5, 1.2, 0.12), 1 - 0.12);
  EXPECT_DOUBLE_EQ(dixon_coles_tau(2, 1, 1.5, 1.2, 0.12), 1.0);
}
