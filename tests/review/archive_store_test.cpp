/*
 * Checks the per-day archive store. save_archive writes lambda_YYYYMMDD.json and a text twin under
 * exports/lambda_reports in the CORVANE_ROOT folder. load_archive reads them back, list_archives
 * finds the saved days, and archive_path checks the day string. Each test points CORVANE_ROOT at
 * its own temporary folder through ArchiveEnv, so archives never mix between tests. Exact byte
 * comparisons first replace the saved_at clock stamp, and the round-trip cases check that reading
 * then saving keeps key order, unknown keys, number spelling and any stored comparison.
 */
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "review/archive_store.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order and destroyed in reverse, so dir exists before root is
// set and root is undone before dir goes.
struct ArchiveEnv {
  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
  fs::path folder() const { return dir.path() / "exports" / "lambda_reports"; }
};

MatchRow sample_row() {
  // This row stands for a failed analysis: it has no lambdas, and the message is repeated in who
  // and error. Its goal line and hhad odds must survive the round trip.
  MatchRow r;
  r.match_num = "周六021";
  r.league = "英超";
  r.home = "阿森纳";
  r.away = "切尔西";
  r.date = "2026-12-14";
  r.time = "20:30";
  r.goal_line = -1.0;
  r.hhad = ojson{{"win", "3.10"}, {"draw", "3.40"}, {"lose", "2.05"}, {"goal_line", "-1"}};
  r.who = "图库样本不足，λ 不可用";
  r.report = "周六021 阿森纳 vs 切尔西\n图库样本不足，λ 不可用";
  r.error = r.who;
  return r;
}

// The saved_at stamp is the only part that depends on the clock.
std::string with_stamp(std::string text, const std::string& stamp) {
  // Every date-time of the form YYYY-MM-DD hh:mm:ss is replaced. Dates without a time, such as the
  // day field, are left untouched.
  return std::regex_replace(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), stamp);
}

ComparisonResult sample_comparison(const std::string& text) {
  // The text argument lets tests tell two otherwise identical comparisons apart.
  ComparisonResult c;
  c.summary.matched = 1;
  c.summary.total_rows = 1;
  c.summary.dir_hit = 100.0;
  c.summary.dir_n = 1;
  c.summary.compared_at = "2026-12-15 09:00:00";
  ComparisonItem it;
  it.match_num = "周六021";
  it.gd = 0.35;
  it.total = 2.6;
  it.actual = "2:1";
  it.note = "方向对(主)";
  c.items.push_back(it);
  c.text = text;
  return c;
}

}  // namespace

TEST(ArchiveStore, WritesTheJsonFormAndTheTextTwinExactly) {
  ArchiveEnv env;
  ArchivePayload p;
  p.rows = {sample_row()};
  p.tickets["had"] = "胜平负 第1票";
  p.tickets["score_hot"] = "";
  p.tickets["ttg"] = "总进球 第1票";
  p.tool = "Corvane";
  p.author = "Corvane 项目";
  // save_archive fills day and saved_at into the caller's payload.
  fs::path path = save_archive(p, "2026-12-14");

  EXPECT_EQ(path, env.folder() / "lambda_20261214.json");
  EXPECT_EQ(p.day, "2026-12-14");
  ASSERT_EQ(p.saved_at.size(), 19u);
  // The expected text fixes key order, two-space indentation, a goal line written as -1.0, an
  // empty had written as {}, and unset lambdas written as null.
  const std::string expected_json = R"({
  "rows": [
    {
      "match_num": "周六021",
      "league": "英超",
      "home": "阿森纳",
      "away": "切尔西",
      "date": "2026-12-14",
      "time": "20:30",
      "goal_line": -1.0,
      "hhad": {
        "win": "3.10",
        "draw": "3.40",
        "lose": "2.05",
        "goal_line": "-1"
      },
      "had": {},
      "raw_home_lambda": null,
      "raw_away_lambda": null,
      "home_lambda": null,
      "away_lambda": null,
      "gd": null,
      "total": null,
      "who": "图库样本不足，λ 不可用",
      "summary": null,
      "report": "周六021 阿森纳 vs 切尔西\n图库样本不足，λ 不可用",
      "error": "图库样本不足，λ 不可用"
    }
  ],
  "tickets": {
    "had": "胜平负 第1票",
    "score_hot": "",
    "ttg": "总进球 第1票"
  },
  "tool": "Corvane",
  "author": "Corvane 项目",
  "saved_at": "2000-01-01 00:00:00",
  "day": "2026-12-14"
})";
  EXPECT_EQ(with_stamp(must_read_text(path), "2000-01-01 00:00:00"), expected_json);

  const std::string rule(72, '=');
  // The twin gives each non-empty ticket a heading between two rules of 72 equals signs. The empty
  // score_hot ticket gets no section.
  const std::string expected_text =
      "竞彩 λ 存档  " + p.saved_at +
      "\n场次 1\n"
      "【风险与责任】赛果不确定，历史统计不能预测未来，无中奖承诺；输出仅为数据探索，非投注建议。损失由使用者自负，"
      "开发者与版权方不承担法律责任。\n"
      "\n" +
      rule + "\n胜平负串\n" + rule + "\n胜平负 第1票\n\n" + rule + "\n总进球串\n" + rule + "\n总进球 第1票\n";
  EXPECT_EQ(must_read_text(env.folder() / "lambda_20261214.txt"), expected_text);

  // Only the two files: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.folder()), fs::directory_iterator()), 2);

  auto back = load_archive("2026-12-14");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->rows.size(), 1u);
  EXPECT_EQ(back->rows[0].goal_line, -1.0);
  EXPECT_EQ(back->rows[0].hhad, p.rows[0].hhad);
  // p now carries the stamp and day that save_archive added, so equal JSON means the whole payload
  // came back.
  EXPECT_EQ(back->to_json(), p.to_json());
}

TEST(ArchiveStore, EmptyTicketsGiveTheFourHeaderLinesOnly) {
  ArchiveEnv env;
  ArchivePayload p;
  save_archive(p, "2026-12-14");
  // With no rows and no tickets, the twin is the stamp line, a row count of 0 and the notice, with
  // no blank line after it.
  EXPECT_EQ(must_read_text(env.folder() / "lambda_20261214.txt"),
            "竞彩 λ 存档  " + p.saved_at +
                "\n场次 0\n【风险与责任】赛果不确定，历史统计不能预测未来，无中奖承诺；输出仅为数据探索，非投注建议。"
                "损失由使用者自负，开发者与版权方不承担法律责任。\n");
}

TEST(ArchiveStore, ADayWithoutArgumentIsToday) {
  ArchiveEnv env;
  ArchivePayload p;
  fs::path path = save_archive(p);
  // Without a day argument, today's file is used and p.day records which day that was.
  EXPECT_EQ(p.day, today_iso());
  EXPECT_EQ(path, archive_path(today_iso()));
}

TEST(ArchiveStore, StoredComparisonSurvivesLaterSavesUntilReplaced) {
  // A stored comparison is carried into a later payload that has none. Only a payload with its own
  // comparison replaces it.
  ArchiveEnv env;
  ArchivePayload first;
  first.rows = {sample_row()};
  first.comparison = sample_comparison("第一次对照");
  save_archive(first, "2026-12-14");

  ArchivePayload rerun;  // a later analysis of the same day knows nothing of the comparison
  rerun.rows = {sample_row(), sample_row()};
  rerun.tool = "Corvane";
  save_archive(rerun, "2026-12-14");
  ASSERT_TRUE(rerun.comparison);  // the caller's payload now carries it
  auto stored = load_archive("2026-12-14");
  ASSERT_TRUE(stored && stored->comparison);
  EXPECT_EQ(stored->rows.size(), 2u);
  EXPECT_EQ(stored->comparison->text, "第一次对照");
  EXPECT_EQ(stored->comparison->to_json(), first.comparison->to_json());
  // Carried over, it is written after the payload's own keys and before saved_at/day.
  ojson doc = must_read_json(archive_path("2026-12-14"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"rows", "tickets", "tool", "comparison", "saved_at", "day"}));

  ArchivePayload newer;
  newer.comparison = sample_comparison("第二次对照");
  save_archive(newer, "2026-12-14");
  EXPECT_EQ(load_archive("2026-12-14")->comparison->text, "第二次对照");
}

TEST(ArchiveStore, LoadAndSaveKeepsTheFileKeyOrderAndUnknownKeys) {
  ArchiveEnv env;
  fs::create_directories(env.folder());
  // The file's own key order and any keys the store does not know are kept. Keys that the payload
  // adds go after them.
  std::ofstream(env.folder() / "lambda_20261214.json")
      << R"({"day": "2026-12-14", "note_by_user": {"x": [1, 2]}, "rows": [], "saved_at": "2026-12-14 10:00:00",
            "tickets": {"draw": "平局"}})";
  auto p = load_archive("2026-12-14");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->tickets, (ojson{{"draw", "平局"}}));
  p->comparison = sample_comparison("对照");
  p->calib = ojson{{"total_scale", 0.934}};
  save_archive(*p, "2026-12-14");
  ojson doc = must_read_json(archive_path("2026-12-14"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"day", "note_by_user", "rows", "saved_at", "tickets", "comparison", "calib"}));
  EXPECT_EQ(doc["note_by_user"], (ojson{{"x", {1, 2}}}));
  EXPECT_EQ(doc["calib"]["total_scale"], 0.934);
}

TEST(ArchiveStore, NumbersAreWrittenShortestAndAReadAndSaveGivesTheSameBytes) {
  // Doubles are written in the shortest form that reads back to the same value. Whole doubles keep
  // .0 and negative zero keeps its sign, so reading and saving again repeats every byte except the
  // stamp.
  ArchiveEnv env;
  ArchivePayload p;
  MatchRow r = sample_row();
  r.gd = 0.048759888767904797;
  r.total = 0.00048534326328621217;
  r.lambda_model = LambdaModel::dc;
  r.model_rho = -0.0;
  r.had = ojson{{"p", 0.1}, {"big", 1e16}, {"tiny", 5e-324}, {"whole", 3.0}, {"n", 12}};
  p.rows.push_back(r);
  p.calib = ojson{{"total_scale", 0.934}, {"dir_gap", 1.7976931348623157e308}};
  fs::path path = save_archive(p, "2026-12-14");
  std::string first = must_read_text(path);
  // The 17 digits given for gd come out as the 15 that read back to the same double.
  EXPECT_NE(first.find("\"gd\": 0.0487598887679048,"), std::string::npos);
  EXPECT_NE(first.find("\"total\": 0.0004853432632862122,"), std::string::npos);
  EXPECT_NE(first.find("\"p\": 0.1,\n"), std::string::npos);
  EXPECT_NE(first.find("\"big\": 1e+16,"), std::string::npos);
  EXPECT_NE(first.find("\"tiny\": 5e-324,"), std::string::npos);
  EXPECT_NE(first.find("\"whole\": 3.0,"), std::string::npos);
  EXPECT_NE(first.find("\"model_rho\": -0.0\n"), std::string::npos);
  EXPECT_NE(first.find("\"dir_gap\": 1.7976931348623157e+308"), std::string::npos);
  auto back = load_archive("2026-12-14");
  ASSERT_TRUE(back);
  save_archive(*back, "2026-12-14");
  // Both sides get the stamp T, since the second save has a different clock time.
  EXPECT_EQ(with_stamp(must_read_text(path), "T"), with_stamp(first, "T"));
}

TEST(ArchiveStore, ListsOnlyArchiveDaysNewestFirst) {
  // Only lambda_YYYYMMDD.json names with a real calendar date count, so text twins, time-suffixed
  // names, other JSON files and 20261399 are skipped. The days come out newest first.
  ArchiveEnv env;
  fs::create_directories(env.folder());
  for (const char* name : {"lambda_20261214.json", "lambda_20261215.json", "lambda_20250101.json",
                           "lambda_accuracy.json", "lambda_calib.json", "lambda_20261214_0930.txt",
                           "lambda_20261214.txt", "lambda_2026121x.json", "lambda_20261399.json", "lambda_ui.json"})
    std::ofstream(env.folder() / name) << "{}";
  EXPECT_EQ(list_archives(), (std::vector<std::string>{"2026-12-15", "2026-12-14", "2025-01-01"}));
}

TEST(ArchiveStore, MissingOrDamagedArchivesLoadAsNone) {
  // A missing file, a truncated file and a file whose top level is an array all load as nothing
  // instead of throwing.
  ArchiveEnv env;
  EXPECT_FALSE(load_archive("2026-12-14"));
  EXPECT_TRUE(fs::is_directory(env.folder()));  // the folder is made even so
  std::ofstream(env.folder() / "lambda_20261214.json") << "{\"rows\": [";
  EXPECT_FALSE(load_archive("2026-12-14"));
  std::ofstream(env.folder() / "lambda_20261215.json") << "[1, 2]";
  EXPECT_FALSE(load_archive("2026-12-15"));
  // A later save writes a fresh archive over the damaged one.
  ArchivePayload p;
  save_archive(p, "2026-12-14");
  EXPECT_TRUE(load_archive("2026-12-14"));
}

TEST(ArchiveStore, RefusesDaysThatAreNoRealDate) {
  // A day must be a real YYYY-MM-DD date with two-digit month and day and nothing around it. Each
  // entry point throws invalid_argument for these strings, and none of the calls leaves an archive
  // file behind.
  ArchiveEnv env;
  for (const std::string day : {"2026-13-01", "2026-02-30", "20261214", "2026-1-14", "../../../tmp/x",
                                "2026-12-14/../../a", "2026-12-14 ", "abcd-ef-gh"}) {
    SCOPED_TRACE(day);
    EXPECT_THROW(archive_path(day), std::invalid_argument);
    EXPECT_THROW(load_archive(day), std::invalid_argument);
    ArchivePayload p;
    EXPECT_THROW(save_archive(p, day), std::invalid_argument);
  }
  // 2028 is a leap year, so February 29 is accepted.
  EXPECT_NO_THROW(archive_path("2028-02-29"));
  EXPECT_TRUE(list_archives().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(env.dir.path()), fs::directory_iterator()), 1);  // exports/
}

TEST(ArchiveStore, AFailedWriteReachesTheCallerAndKeepsTheOldArchive) {
  // When a folder holds the JSON path, the save throws runtime_error. The other day's archive
  // keeps its bytes, and no .tmp file is left in the folder.
  ArchiveEnv env;
  ArchivePayload p;
  p.tool = "Corvane";
  save_archive(p, "2026-12-14");
  std::string before = must_read_text(archive_path("2026-12-14"));
  // A folder where the JSON file should go cannot be replaced by a file.
  fs::create_directories(env.folder() / "lambda_20261215.json" / "x");
  EXPECT_THROW(save_archive(p, "2026-12-15"), std::runtime_error);
  EXPECT_EQ(must_read_text(archive_path("2026-12-14")), before);
  for (const auto& e : fs::directory_iterator(env.folder()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}
