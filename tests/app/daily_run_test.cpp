/*
 * Tests the daily run's library entry points. extract_match_fields gets feed matches whose
 * handicap line sits under different keys and spellings. analyze_feed_matches turns a list of
 * FeedMatch into MatchRow values, with progress going to the log callback and unknown teams to the
 * warn callback of DayRunOptions. CORVANE_ROOT points at a fresh temporary folder, so the only
 * graph is the one a test copies or writes there.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/numbers.h"
#include "lambda/calibration.h"
#include "graph/graph_fixture.h"
#include "lambda/daily_run.h"
#include "support/temp_dir.h"
#include "verdict/market_blend.h"

using namespace corvane;
namespace fs = std::filesystem;

// Options with only the progress callback set; every other field keeps its default.
static DayRunOptions with_log(LogFn log) {
  DayRunOptions o;
  o.log = std::move(log);
  return o;
}

// Options with only the warning callback set, so a test can collect each warning in order.
static DayRunOptions with_warn(LogFn warn) {
  DayRunOptions o;
  o.warn = std::move(warn);
  return o;
}

// Both goal_line and goalLine count, and a full-width plus sign and padding spaces are accepted.
// An empty string falls through to the next key, and extra is read when hhad has no line. A
// numeric 0 under goal_line does not end the search, so extra's handicap gives +1. A null pool, a
// lone minus sign or letters give no line.
TEST(DailyRun, ExtractFindsTheLineWhereverTheFeedPutsIt) {
  struct Case {
    ojson hhad;
    ojson extra;
    std::optional<double> want;
  };
  const Case cases[] = {
      {{{"win", "2.1"}, {"goal_line", "-1"}}, ojson::object(), -1.0},
      {{{"goalLine", "＋1"}}, ojson::object(), 1.0},
      {{{"goal_line", ""}, {"goalLine", " +2 "}}, ojson::object(), 2.0},
      {ojson::object(), {{"goal_line", "-1.5"}}, -1.5},
      {{{"goal_line", 0}}, {{"handicap", "+1"}}, 1.0},
      {nullptr, ojson::object(), std::nullopt},
      {{{"goal_line", "-"}}, ojson::object(), std::nullopt},
      {{{"goal_line", "abc"}}, ojson::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    FeedMatch m;
    m.home_team = "甲";
    m.away_team = "乙";
    m.hhad = c.hhad;
    m.extra = c.extra;
    m.match_date = "2026-12-19";
    MatchRow row = extract_match_fields(m);
    EXPECT_EQ(row.goal_line, c.want) << c.hhad.dump() << c.extra.dump();
    // Even with a null hhad and an had never set, the row carries both pools as JSON objects.
    EXPECT_TRUE(row.hhad.is_object());
    EXPECT_TRUE(row.had.is_object());
  }
}

// The second match has no away team. It still gets a progress line, so the log holds the opening
// line plus one per match (four in all), but it becomes no row.
TEST(DailyRun, NamelessMatchIsLoggedButGetsNoRowAndEmptyListFails) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  ScopedEnv res("CORVANE_RESOURCES", (root.path() / "none").string());
  std::vector<FeedMatch> list(3);
  list[0].home_team = "未知甲";
  list[0].away_team = "未知乙";
  list[0].match_num = "周六001";
  list[1].home_team = "未知丙";
  list[2].home_team = "未知丁";
  list[2].away_team = "未知戊";
  std::vector<std::string> log;
  auto rows = analyze_feed_matches(list, with_log([&](const std::string& l) { log.push_back(l); }));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "共 3 场，正在连接图库…");
  EXPECT_EQ(log[2], "[2/3] 第2场 未知丙 vs ");
  EXPECT_EQ(rows[1].home, "未知丁");
  // Reports number matches by their place in the feed, not by row index: rows[1] is the feed's
  // third match.
  EXPECT_TRUE(rows[1].report.starts_with("第3场  ")) << rows[1].report;
  // Unknown teams still give λ and a summary.
  EXPECT_TRUE(rows[0].summary.has_value());
  EXPECT_FALSE(fs::exists(root.path() / "graph_db_data.json"));  // the run never writes the graph

  EXPECT_THROW(analyze_feed_matches({}), std::runtime_error);
}

namespace {

// Builds an on-sale match in a fixed league, number, date and time, with the given win/draw/loss
// and handicap pools.
FeedMatch on_sale(const std::string& home, const std::string& away, const ojson& had, const ojson& hhad) {
  FeedMatch m;
  m.match_num = "周五201";
  m.league = "英超";
  m.home_team = home;
  m.away_team = away;
  m.match_date = "2026-06-19";
  m.match_time = "20:00";
  m.had = had;
  m.hhad = hhad;
  return m;
}

}  // namespace

// Five matches, one for each way a λ pair is found: the graph when both teams have records, else
// the win/draw/loss odds, else the handicap odds with their line, else defaults.
TEST(DailyRun, TheMarketGivesLambdaWhereTheGraphIsSilent) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  ScopedEnv res("CORVANE_RESOURCES", (root.path() / "none").string());
  fs::copy_file(fs::path(CORVANE_FIXTURES_DIR) / "day" / "graph_db_data.json", root.path() / "graph_db_data.json");
  const ojson had = {{"win", "1.50"}, {"draw", "3.85"}, {"lose", "5.20"}};
  const ojson hhad = {{"win", "1.62"}, {"draw", "4.35"}, {"lose", "3.55"}, {"goal_line", "-2"}};
  const ojson none = ojson::object();
  std::vector<FeedMatch> list = {
      on_sale("阿森纳", "切尔西", had, hhad),   // both in the graph
      on_sale("挪威", "冰岛", had, hhad),       // neither: the win/draw/loss market
      on_sale("阿森纳", "冰岛", had, none),     // one side: the market pair for both
      on_sale("葡萄牙", "卢森堡", none, hhad),  // handicap pool only, line -2
      on_sale("塞浦路斯", "马耳他", none, none),
  };
  std::vector<std::string> warned;
  // Warnings are kept in order. 冰岛 plays in rows 1 and 2 but is named once, and the teams the
  // graph knows are never named.
  auto rows = analyze_feed_matches(list, with_warn([&](const std::string& l) { warned.push_back(l); }));
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& r : rows) {
    ASSERT_TRUE(r.usable()) << r.home << " " << r.error;
    ASSERT_TRUE(r.lambda_source) << r.home;
  }

  // The graph's pair keeps the recipe's calibration.
  const MatchRow& known = rows[0];
  EXPECT_EQ(known.lambda_source->kind, LambdaSourceKind::graph);
  EXPECT_GT(known.lambda_source->matches, 0);
  // calibrate_lambdas on the row's raw pair and league, with nullopt as the third argument, must
  // give the row's figures within 0.011.
  auto [ch, ca] = calibrate_lambdas(*known.raw_home_lambda, *known.raw_away_lambda, std::nullopt, known.league);
  EXPECT_NEAR(*known.home_lambda, ch, 0.011);
  EXPECT_NEAR(*known.away_lambda, ca, 0.011);
  EXPECT_NE(known.home_lambda, known.raw_home_lambda);

  // The market's pair as the one-match analyzer reads the same odds, uncalibrated.
  const ojson pair = implied_lambda_from_odds(implied_probability_from_odds(read_odds_triple(had))).to_json();
  // Rows 1 and 2 are neither team known and only the home team known; in both, the market gives
  // the whole pair.
  for (size_t i : {1u, 2u}) {
    const MatchRow& r = rows[i];
    EXPECT_EQ(r.lambda_source->kind, LambdaSourceKind::odds) << r.home << r.away;
    EXPECT_EQ(r.lambda_source->pool, "had");
    EXPECT_EQ(r.home_lambda, pair["home_lambda"].get<double>()) << r.home << r.away;
    EXPECT_EQ(r.away_lambda, pair["away_lambda"].get<double>()) << r.home << r.away;
    // Raw and shown λ are equal, so a market pair is not calibrated.
    EXPECT_EQ(r.raw_home_lambda, r.home_lambda);
    EXPECT_EQ(r.raw_away_lambda, r.away_lambda);
  }

  // Giving two goals on the only pool sold: a home favourite by more than one goal.
  const MatchRow& deep = rows[3];
  EXPECT_EQ(deep.lambda_source->kind, LambdaSourceKind::odds);
  EXPECT_EQ(deep.lambda_source->pool, "hhad");
  EXPECT_EQ(deep.lambda_source->goal_line, -2.0);
  EXPECT_GT(*deep.gd, 1.0);
  EXPECT_EQ(deep.summary->dir, Direction::home);

  // Nothing to read: the defaults, and said so.
  const MatchRow& bare = rows[4];
  EXPECT_EQ(bare.lambda_source->kind, LambdaSourceKind::fallback);
  EXPECT_TRUE(shown_report(bare).ends_with("\nλ 来源：默认（图库无此队记录，也没有可用赔率，λ 仅供参考）"));

  // Each unknown name once, with what the analysis went on with.
  EXPECT_EQ(warned, (std::vector<std::string>{"提示：图库中没有球队“挪威”的比赛记录，按赔率分析",
                                              "提示：图库中没有球队“冰岛”的比赛记录，按赔率分析",
                                              "提示：图库中没有球队“葡萄牙”的比赛记录，按赔率分析",
                                              "提示：图库中没有球队“卢森堡”的比赛记录，按赔率分析",
                                              "提示：图库中没有球队“塞浦路斯”的比赛记录，按默认值分析",
                                              "提示：图库中没有球队“马耳他”的比赛记录，按默认值分析"}));
}

// Two graph teams share the name part 国际 in different leagues. 巴西国际 plays in 巴西甲, where one of
// them has records, and raises no warning. 国际图尔 plays in 芬超, where neither has records, so it is
// treated as unknown.
TEST(DailyRun, APartialNameIsTakenOnlyForTheRowsLeagueAndATurnedAwayOneIsSaidOnce) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  ScopedEnv res("CORVANE_RESOURCES", (root.path() / "none").string());
  // Brazil's 国际 (巴西甲), and Inter under its English name (意甲): both answer to 国际….
  testing_graph::write_graph(root.path() / "graph_db_data.json",
                             {{"int_br", "国际", "国际"},
                              {"fla", "弗拉门戈", "弗拉门戈"},
                              {"int_it", "Inter", "国际米兰"},
                              {"juv", "尤文图斯", "尤文图斯"}},
                             {{"1", "2026-03-01", "int_br", "fla", 2, 0, "巴西甲"},
                              {"2", "2026-03-08", "fla", "int_br", 1, 1, "巴西甲"},
                              {"3", "2026-03-02", "int_it", "juv", 3, 1, "意甲"},
                              {"4", "2026-03-09", "juv", "int_it", 0, 0, "意甲"}});
  auto feed = [](const char* league, const char* home, const char* away) {
    FeedMatch m;
    m.league = league;
    m.home_team = home;
    m.away_team = away;
    m.match_date = "2026-04-01";
    return m;
  };
  std::vector<std::string> warned;
  auto rows = analyze_feed_matches({feed("巴西甲", "巴西国际", "弗拉门戈"), feed("芬超", "国际图尔", "赫尔辛基"),
                                    feed("芬超", "赫尔辛基", "国际图尔")},
                                   with_warn([&](const std::string& l) { warned.push_back(l); }));
  ASSERT_EQ(rows.size(), 3u);
  // Two warnings for three rows: 国际图尔 appears twice but is turned away once, and 巴西国际 and 弗拉门戈
  // raise none.
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(
      warned[0],
      "提示：“国际图尔”只有部分名称与图库的“国际”、“国际米兰”相同，这些球队没有芬超或双方可能同场的杯赛、洲际赛记录，"
      "不取用；“国际图尔”按图库未知的球队处理");
  // The second is the plain unknown-team message for 赫尔辛基.
  EXPECT_NE(warned[1].find("图库中没有球队“赫尔辛基”"), std::string::npos) << warned[1];
}
