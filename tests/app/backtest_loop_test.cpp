// The backtest's calibration loop against the program itself: the days the
// loop compares are archived as the daily run archives them, their results go
// into the results database, and the real `corvane --compare` judges them.
// Ledger and calibration must come out as the loop had them.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "history/history_db.h"
#include "lambda/calibration.h"
#include "review/archive_store.h"
#include "review/backtest.h"
#include "support/process.h"
#include "support/simulated_league.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

TEST(BacktestLoop, RefitsAsCorvaneCompareDoesForTheSameArchivedDays) {
  SimulatedLeague league;
  std::vector<CsvMatch> matches = league.season("2022-08-06", 22, 1);
  const auto later = league.season("2023-08-05", 3, 2);
  matches.insert(matches.end(), later.begin(), later.end());

  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  std::vector<std::string> days;
  BacktestOptions opt;
  opt.model = LambdaModel::recipe;
  opt.seasons = {"2023-24"};
  opt.calibration = CalibrationMode::loop;
  // Each day is archived and its results stored before the loop compares it.
  opt.before_compare = [&](const std::string& day, const std::vector<MatchRow>& rows,
                           const std::vector<HistoryMatch>& results) {
    ArchivePayload payload;
    payload.rows = rows;
    save_archive(payload, day);
    std::vector<HistoryRow> stored;
    for (const auto& r : results) {
      HistoryRow row;
      row.match_id = static_cast<std::int64_t>(days.size() * 100 + stored.size() + 1);
      row.match_date = r.match_date;
      row.match_num = r.match_num;
      row.league = r.league;
      row.home_team = r.home_team;
      row.away_team = r.away_team;
      row.score = r.score;
      row.play_results = "{}";
      stored.push_back(row);
    }
    upsert_sqlite(stored);
    days.push_back(day);
  };
  const BacktestRun run = run_backtest(matches, opt);
  ASSERT_EQ(days.size(), 3u);
  // Day 1 alone is too few for the step over every day; day 2 and 3 take it, with the rows rescored before.
  ASSERT_EQ(run.refits.size(), 3u);

  const fs::path reports = root.path() / "exports" / "lambda_reports";
  for (size_t k = 0; k < days.size(); ++k) {
    ProcessResult r =
        run_process(bin_path("corvane"), {"--compare", days[k]}, {{"CORVANE_ROOT", root.path().string()}});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("已按赛果修正 λ"), std::string::npos) << r.out;
    // The file the program wrote holds exactly the loop's parameters after that day.
    const ojson written = *read_json_file(reports / "lambda_calib.json");
    EXPECT_EQ(written, run.refits[k].calib.to_json()) << days[k];
    EXPECT_EQ(run.refits[k].date, days[k]);
  }
  // The same ledger records, but for the time they were made.
  ojson ledger = *read_json_file(reports / "lambda_accuracy.json");
  ojson expected = run.ledger;
  for (auto* l : {&ledger, &expected})
    for (auto& [day, entry] : (*l)["days"].items()) entry.erase("compared_at");
  EXPECT_EQ(ledger, expected);
  EXPECT_EQ(ledger["overall"]["days"], 3);
}
