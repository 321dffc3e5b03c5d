#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "lambda/daily_run.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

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
    EXPECT_TRUE(row.hhad.is_object());
    EXPECT_TRUE(row.had.is_object());
  }
}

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
  auto rows = analyze_feed_matches(list, [&](const std::string& l) { log.push_back(l); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "共 3 场，正在连接图库…");
  EXPECT_EQ(log[2], "[2/3] 第2场 未知丙 vs ");
  EXPECT_EQ(rows[1].home, "未知丁");
  EXPECT_TRUE(rows[1].report.starts_with("第3场  ")) << rows[1].report;
  // Unknown teams still give λ and a summary.
  EXPECT_TRUE(rows[0].summary.has_value());
  EXPECT_FALSE(fs::exists(root.path() / "graph_db_data.json"));  // the run never writes the graph

  EXPECT_THROW(analyze_feed_matches({}), std::runtime_error);
}
