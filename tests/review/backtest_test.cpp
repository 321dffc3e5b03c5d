/*
 * Checks run_backtest on two short football-data fixture seasons and on a simulated league. It
 * covers the rps and log_loss scores, season naming, that no result from a prediction's own day or
 * later leaks into it, the table and CSV output, and the calibration modes defaults, loop and
 * none. Each prediction carries model, market, blend and base-rate probabilities plus raw and
 * calibrated lambdas, and loop runs also keep their list of refits. HomeEdge builds one simulated
 * world, so runs under different calibration modes see identical matches.
 */
#include "review/backtest.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/simulated_league.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
// The two X1 files give the seasons 2021-22 and 2022-23 with 12 matches each.
const fs::path DIR = fs::path(CORVANE_FIXTURES_DIR) / "football_data";

std::vector<CsvMatch> fixture_matches() {
  auto a = read_football_data_csv(DIR / "X1_2122.csv");
  auto b = read_football_data_csv(DIR / "X1_2223.csv");
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(BacktestScores, RankedProbabilityAndLogLoss) {
  // rps takes the squared gaps between cumulative probabilities over home, draw and away, then
  // halves their sum. For an even forecast and a home win: (1/3-1)^2 + (2/3-1)^2 = 5/9, halved to
  // 5/18.
  const Probs3 even{1.0 / 3, 1.0 / 3, 1.0 / 3};
  EXPECT_NEAR(rps(even, 0), 5.0 / 18, 1e-12);
  EXPECT_NEAR(rps(even, 1), 1.0 / 9, 1e-12);
  EXPECT_NEAR(rps(even, 2), 5.0 / 18, 1e-12);
  EXPECT_NEAR(rps({1, 0, 0}, 0), 0.0, 1e-12);
  EXPECT_NEAR(rps({1, 0, 0}, 2), 1.0, 1e-12);  // the most distant miss costs most
  EXPECT_NEAR(rps({0, 1, 0}, 2), 0.5, 1e-12);
  EXPECT_NEAR(log_loss({0.5, 0.3, 0.2}, 1), -std::log(0.3), 1e-12);
}

TEST(BacktestSeasons, NamesAndSpellings) {
  // A season turns over on July 1 and is named after the last two digits of its closing year, so
  // 1999-12-01 falls in 1999-00. parse_season accepts 2223, 2022-23 or 2022/23 but refuses two
  // years that do not follow each other.
  EXPECT_EQ(season_of("2022-08-06"), "2022-23");
  EXPECT_EQ(season_of("2023-05-28"), "2022-23");
  EXPECT_EQ(season_of("2023-07-01"), "2023-24");
  EXPECT_EQ(season_of("1999-12-01"), "1999-00");
  EXPECT_EQ(parse_season("2223"), "2022-23");
  EXPECT_EQ(parse_season("2022-23"), "2022-23");
  EXPECT_EQ(parse_season("2022/23"), "2022-23");
  EXPECT_FALSE(parse_season("2224"));
  EXPECT_FALSE(parse_season("22"));
  EXPECT_FALSE(parse_season("last"));
}

TEST(Backtest, ScoresTheChosenSeasonWithBaseRatesOfTheSeasonsBefore) {
  const auto matches = fixture_matches();
  BacktestOptions opt;
  opt.seasons = {"2022-23"};
  size_t last_done = 0, last_total = 0;
  // progress is reported once per week, so it ends at 6 of 6 for two matches a week.
  opt.progress = [&](size_t done, size_t total) {
    last_done = done;
    last_total = total;
  };
  for (LambdaModel model : {LambdaModel::recipe, LambdaModel::dc}) {
    opt.model = model;
    BacktestRun run = run_backtest(matches, opt);
    ASSERT_EQ(run.predictions.size(), 12u);
    EXPECT_EQ(last_done, last_total);
    EXPECT_EQ(last_total, 6u);  // two matches a week
    // 2021-22 only: its shares of home wins, draws and away wins.
    double h = 0, d = 0, a = 0;
    for (const auto& m : matches)
      if (m.date < "2022-07-01") (m.home_goals > m.away_goals ? h : m.home_goals == m.away_goals ? d : a) += 1.0 / 12;
    for (const auto& p : run.predictions) {
      EXPECT_EQ(p.season, "2022-23");
      EXPECT_EQ(p.model, lambda_model_name(model));  // the season before gives dc something to fit
      EXPECT_NEAR(p.base_p[0], h, 1e-12);
      EXPECT_NEAR(p.base_p[1], d, 1e-12);
      EXPECT_NEAR(p.base_p[2], a, 1e-12);
      EXPECT_NEAR(p.model_p[0] + p.model_p[1] + p.model_p[2], 1.0, 0.002);
      // The shown blend lies between model and market.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.blend_p[k], 0.38 * p.model_p[k] + 0.62 * p.market_p[k], 0.002);
    }
  }
}

TEST(Backtest, NoResultOfTheDayOrLaterReachesThatDaysPredictions) {
  // Every result on or after the cut becomes 7-0. Predictions dated up to the cut must stay
  // bit-identical under both models and both refit schedules.
  const auto matches = fixture_matches();
  const std::string cut = "2022-09-11";
  auto changed = matches;
  for (auto& m : changed)
    if (m.date >= cut) {
      m.home_goals = 7;
      m.away_goals = 0;
    }
  for (LambdaModel model : {LambdaModel::recipe, LambdaModel::dc}) {
    for (bool weekly : {false, true}) {
      BacktestOptions opt;
      opt.model = model;
      opt.weekly_refit = weekly;
      opt.seasons = {"2022-23"};
      BacktestRun a = run_backtest(matches, opt);
      BacktestRun b = run_backtest(changed, opt);
      ASSERT_EQ(a.predictions.size(), b.predictions.size());
      size_t same = 0, later_differs = 0;
      for (size_t k = 0; k < a.predictions.size(); ++k) {
        const auto& pa = a.predictions[k];
        const auto& pb = b.predictions[k];
        if (pa.match.date <= cut) {
          EXPECT_EQ(pa.model_p, pb.model_p) << pa.match.date;
          EXPECT_EQ(pa.home_lambda, pb.home_lambda) << pa.match.date;
          ++same;
        } else if (pa.model_p != pb.model_p) {
          ++later_differs;
        }
      }
      // Ten 2022-23 fixture matches fall on or before the cut.
      EXPECT_EQ(same, 10u);
      EXPECT_GT(later_differs, 0u);  // the change is seen once the day has passed
    }
  }
}

TEST(Backtest, TableAndCsvOfEveryPrediction) {
  BacktestOptions opt;
  opt.model = LambdaModel::dc;
  // With no seasons chosen, every season in the data is scored.
  BacktestRun run = run_backtest(fixture_matches(), opt);
  ASSERT_EQ(run.seasons, (std::vector<std::string>{"2021-22", "2022-23"}));
  // 2021-22 is scored too: its first week has nothing before it, so the recipe stands in.
  EXPECT_EQ(run.predictions.size(), 24u);
  EXPECT_EQ(run.predictions[0].model, "recipe");
  const std::string table = format_backtest_table(run);
  for (const char* part : {"λ 模型 dc · 校准 loop · 赛季 2021-22, 2022-23", "沿用配方 λ", "联赛 X1（24 场）",
                           "展示混合", "市场", "基准频率", "λ 总量均值"})
    EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << table;
  TempDir dir;
  write_backtest_csv(dir.path() / "p.csv", {run});
  std::ifstream in(dir.path() / "p.csv");
  std::string header, line;
  std::getline(in, header);
  // rfind at position 0 checks that the header starts with these columns. Each data row must have
  // as many commas as the header, so no field adds or drops a column.
  EXPECT_EQ(header.rfind("model,div,season,date,home,away,fthg,ftag,", 0), 0u);
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ','));
  }
  EXPECT_EQ(lines, 24u);
}

// A season whose home sides score 1.6 against 1.1, after one season of the
// same: the default calibration takes most of that edge away; the loop must
// find it again, as far as the season's own results show it.
struct HomeEdge {
  SimulatedLeague league{20, 1.6, 1.1, 7};
  std::vector<CsvMatch> matches;
  HomeEdge() {
    // Two 38-round seasons of the same league are made. Only 2023-24 is scored, so 2022-23 serves
    // as its history.
    matches = league.season("2022-08-06", 38, 1);
    auto later = league.season("2023-08-05", 38, 2);
    matches.insert(matches.end(), later.begin(), later.end());
  }
  BacktestRun run(CalibrationMode mode) const {
    BacktestOptions opt;
    opt.model = LambdaModel::recipe;
    opt.seasons = {"2023-24"};
    opt.calibration = mode;
    return run_backtest(matches, opt);
  }
};

// 0 is a home win, 1 a draw and 2 an away win, the order used by rps and the probability triples.
int outcome(const CsvMatch& m) { return m.home_goals > m.away_goals ? 0 : m.home_goals == m.away_goals ? 1 : 2; }

struct HalfFigures {
  double home = 0, rps = 0;
  size_t n = 0;
};
// The second half of the season: after nineteen compared rounds.
HalfFigures second_half(const BacktestRun& run) {
  HalfFigures f;
  for (const auto& p : run.predictions) {
    if (p.match.date < "2023-12-16") continue;
    f.home += p.model_p[0];
    f.rps += rps(p.model_p, outcome(p.match));
    ++f.n;
  }
  // n is 190 here: ten matches a round over nineteen rounds.
  f.home /= static_cast<double>(f.n);
  f.rps /= static_cast<double>(f.n);
  return f;
}

TEST(BacktestLoop, FindsAHomeAdvantageTheDefaultsMiss) {
  const HomeEdge world;
  const BacktestRun defaults = world.run(CalibrationMode::defaults);
  const BacktestRun loop = world.run(CalibrationMode::loop);
  // home_share is the share of home wins actually played in the scored season, which is what the
  // loop should reach.
  double home_share = 0;
  for (const auto& p : loop.predictions) home_share += outcome(p.match) == 0;
  home_share /= static_cast<double>(loop.predictions.size());
  const HalfFigures d = second_half(defaults), l = second_half(loop);
  ASSERT_EQ(d.n, 190u);
  ASSERT_EQ(l.n, 190u);
  EXPECT_GT(home_share - d.home, 0.05) << "the defaults should be plainly off here";
  EXPECT_NEAR(l.home, home_share, 0.05) << *loop.refits.back().calib.note;
  EXPECT_LT(l.rps, d.rps);
  // Ten matches a round: every round is refitted, and the parameters in force
  // for a match are those of the round before.
  ASSERT_EQ(loop.refits.size(), 38u);
  EXPECT_EQ(loop.predictions.front().calib, default_calib());
  // The last match uses refits[36], the parameters fitted after the second-to-last round.
  EXPECT_EQ(loop.predictions.back().calib, loop.refits[36].calib);
  for (const auto& p : defaults.predictions) EXPECT_EQ(p.calib, default_calib());
  EXPECT_TRUE(defaults.refits.empty());
  // The loop's ledger has every compared round.
  EXPECT_EQ(loop.ledger["overall"]["days"], 38);
}

TEST(BacktestLoop, NoneKeepsTheRawLambdas) {
  // With calibration none, the calibrated lambdas must equal the raw ones exactly and no refit is
  // made.
  const BacktestRun none = HomeEdge().run(CalibrationMode::none);
  ASSERT_FALSE(none.predictions.empty());
  for (const auto& p : none.predictions) {
    EXPECT_EQ(p.home_lambda, p.raw_home_lambda);
    EXPECT_EQ(p.away_lambda, p.raw_away_lambda);
  }
  EXPECT_TRUE(none.refits.empty());
}

TEST(BacktestLoop, MonthTableAndParametersInTheCsv) {
  const BacktestRun loop = HomeEdge().run(CalibrationMode::loop);
  const std::string months = format_backtest_months(loop);
  for (const char* part : {"逐月（λ 模型 recipe · 校准 loop）", "月末校准", "2023-08", "2023-12"})
    EXPECT_NE(months.find(part), std::string::npos) << part << "\n" << months;
  // A month's parameters are those after its last refit.
  const CalibParams& august = calib_after(loop, "2023-08-31");
  EXPECT_EQ(&august, &loop.refits[3].calib);  // four Saturdays in August 2023
  // A day before the first refit gets start_calib. calib_after returns a reference into the run,
  // so addresses are compared.
  EXPECT_EQ(&calib_after(loop, "2023-08-04"), &loop.start_calib);

  TempDir dir;
  write_backtest_csv(dir.path() / "p.csv", {loop});
  std::ifstream in(dir.path() / "p.csv");
  std::string header, first, line;
  std::getline(in, header);
  EXPECT_NE(header.find(",calibration,total_scale,gd_shrink,home_shift,fav_fade,dir_gap,dc_rho"), std::string::npos);
  std::getline(in, first);
  EXPECT_NE(first.find(",loop,0.88,0.68,-0.1,0.22,0.15,0.12"), std::string::npos) << first;  // the first day: defaults
  for (std::string next; std::getline(in, next);) line = next;
  EXPECT_NE(line.find(",loop,"), std::string::npos);
  // The last row must differ from the defaults, which shows that each CSV row carries its own
  // prediction's parameters.
  EXPECT_EQ(line.find(",loop,0.88,0.68,-0.1,0.22,"), std::string::npos) << line;  // refitted by then
}

}  // namespace
}  // namespace corvane
