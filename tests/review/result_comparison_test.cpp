/*
 * Tests for comparing a day's prediction rows with finished results, and for the accuracy ledger.
 * Each test sets `CORVANE_ROOT` to a temporary folder, so the results database and the ledger live
 * only inside that folder. `compare_archive_rows` reads results from a SQLite history database
 * that `upsert_sqlite` fills. The checks cover how rows are matched to results, the notes on each
 * item, the summary percentages and the text report. `merge_accuracy` merges one day's
 * `ComparisonSummary` into a JSON ledger. The ledger tests check the weighting across days, that a
 * repeated day is replaced, and that an unreadable ledger is kept aside.
 */
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "history/history_db.h"
#include "review/result_comparison.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The `TempDir` is declared before `root` because `root` is built from `dir.path()`.
struct Env {
  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
};

// Only `score` is set; other `ScoreProb` fields keep their defaults.
std::vector<ScoreProb> scores(std::initializer_list<const char*> list) {
  std::vector<ScoreProb> out;
  for (const char* s : list) {
    ScoreProb sp;
    sp.score = s;
    out.push_back(sp);
  }
  return out;
}

// `r.gd`/`r.total` and the summary carry the same values. `parse_direction(dir).value()` throws if
// the text does not parse. Of the 1x2 probabilities only the draw is filled in, though it is
// marked present.
MatchRow row(const std::string& num, const std::string& home, const std::string& away, const std::string& date,
             double gd, double total, const std::string& dir, double draw, std::vector<ScoreProb> reasonable,
             std::vector<ScoreProb> top = {}) {
  MatchRow r;
  r.match_num = num;
  r.home = home;
  r.away = away;
  r.date = date;
  LambdaSummary s;
  s.gd = gd;
  s.total = total;
  s.dir = parse_direction(dir).value();
  s.p_1x2.draw = draw;
  s.p_1x2.present = true;
  s.reasonable = std::move(reasonable);
  s.top = std::move(top);
  r.summary = s;
  r.gd = gd;
  r.total = total;
  return r;
}

// `play_results` is an empty JSON object and `search_text` is just the number.
HistoryRow result(std::int64_t id, const std::string& date, const std::string& num, const std::string& home,
                  const std::string& away, const std::string& score) {
  HistoryRow h;
  h.match_id = id;
  h.match_date = date;
  h.match_num = num;
  h.home_team = home;
  h.away_team = away;
  h.score = score;
  h.play_results = "{}";
  h.search_text = num;
  return h;
}

// Replaces every `YYYY-MM-DD hh:mm:ss` stamp with `STAMP`, so the report text compares the same on
// any run.
std::string without_stamp(const std::string& text) {
  return std::regex_replace(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), "STAMP");
}

}  // namespace

TEST(CompareArchiveRows, JudgesEachRowWithASummaryAgainstTheResults) {
  Env env;
  // Row 001 is matched by number while its team names differ. The Liverpool row has no number, so
  // it is matched by home and away names and its full-width colon score is read. A score without
  // digits gives no result. The 3:3 result lies on a day none of the rows use.
  upsert_sqlite({result(1, "2026-12-13", "周六001", "Arsenal", "Chelsea", "2-1"),  // by number, names differ
                 result(2, "2026-12-14", "周日099", "利物浦", "埃弗顿", "1：1"),   // by home|away, full-width colon
                 result(3, "2026-12-14", "周日002", "X", "Y", "1:0"),
                 result(4, "2026-12-14", "周日003", "C", "D", "abc"),   // no digits: no result
                 result(5, "2026-12-16", "周日004", "E", "F", "3:3")},  // outside the rows' days
                env.dir.path() / "data" / "jcw_history.db");
  MatchRow no_summary;
  no_summary.match_num = "周日005";
  no_summary.date = "2026-12-14";
  std::vector<MatchRow> rows = {
      row("周六001", "阿森纳", "切尔西", "2026-12-13", 0.35, 2.6, "主", 0.28, scores({"2:1", "1:0", "1:1"})),
      row("", "利物浦", "埃弗顿", "2026-12-14", 0.10, 2.2, "平", 0.30, scores({"1:0", "0:0", "2:0", "1:1"})),
      no_summary,
      row("周日002", "A", "B", "2026-12-14", -0.5, 2.0, "", 0.2, {}, scores({"0:1", "1:1", "0:2", "1:0"})),
      row("周日003", "C", "D", "2026-12-14", 0.2, 2.4, "主", 0.25, scores({"1:0"})),
      row("周日004", "E", "F", "2026-12-14", 0.0, 2.5, "平", 0.31, scores({"1:1"})),
  };

  ComparisonResult r = compare_archive_rows(rows);

  // There are six rows but five items, because the row without a summary is left out.
  ASSERT_EQ(r.items.size(), 5u);
  EXPECT_EQ(r.items[0].actual, "2:1");
  EXPECT_EQ(r.items[1].actual, "1:1");
  EXPECT_EQ(r.items[4].actual, "");
  EXPECT_EQ(r.items[1].to_json().dump(),
            R"({"match_num":"","home":"利物浦","away":"埃弗顿","gd":0.1,"total":2.2,"actual":"1:1",)"
            R"("note":"方向对(平)；近乎→平 中；落在合理比分"})");
  const ComparisonSummary& s = r.summary;
  // Three rows are matched: 001, the Liverpool row and 002. Direction is right for 2 of the 3,
  // giving 66.7. Total errors are |3−2.6|, |2−2.2| and |1−2.0|, which are 0.4, 0.2 and 1.0. Their
  // mean is 1.6/3, printed as 0.53.
  EXPECT_EQ(s.matched, 3);
  EXPECT_EQ(s.total_rows, 5);
  EXPECT_EQ(s.dir_hit, 66.7);
  EXPECT_EQ(s.dir_n, 3);
  EXPECT_EQ(s.near_draw_hit, 100.0);
  EXPECT_EQ(s.near_n, 1);
  EXPECT_EQ(s.reasonable_hit, 66.7);
  // 001 is expected as a top-3 hit even though its `top` list is empty. The Liverpool row's 1:1 is
  // fourth in its list and 002's 1:0 is fourth in its list, so top-3 is 1/3.
  EXPECT_EQ(s.top3_hit, 33.3);
  EXPECT_EQ(s.avg_total_err, 0.53);
  EXPECT_EQ(without_stamp(r.text),
            "赛果对照  STAMP\n"
            "对上比分 3/5 场（请先「更新最近赛果」写入历史库）\n"
            "方向（主/平/客）命中 66.7%  （2/3）\n"
            "近乎场出平 命中 100.0%  （1/1）\n"
            "实际比分落在「合理」 66.7%    落在前3 33.3%\n"
            "总量误差平均 0.53 球\n"
            "\n"
            "周六001 阿森纳 vs 切尔西  预测净胜0.35 实2:1  方向对(主)；落在合理比分；前3中\n"
            " 利物浦 vs 埃弗顿  预测净胜0.1 实1:1  方向对(平)；近乎→平 中；落在合理比分\n"
            "周日002 A vs B  预测净胜-0.5 实1:0  方向错 预测客实主；未进合理比分\n"
            "周日003 C vs D  预测净胜0.2 实—  赛果库尚无比分\n"
            "周日004 E vs F  预测净胜0.0 实—  赛果库尚无比分");
  // The stored form of the summary keeps its key order and nulls.
  EXPECT_EQ(r.to_json()["summary"].dump().substr(0, 60),
            R"({"matched":3,"total_rows":5,"dir_hit":66.7,"dir_n":3,"near_d)");
}

TEST(CompareArchiveRows, WithoutResultsDatabaseEveryItemWaits) {
  Env env;
  ComparisonResult r =
      compare_archive_rows({row("周六001", "阿森纳", "切尔西", "2026-12-13", 0.35, 2.6, "主", 0.28, scores({"2:1"}))});
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].note, "赛果库尚无比分");
  EXPECT_EQ(r.summary.matched, 0);
  // With nothing matched, the percentages are empty optionals rather than zero.
  EXPECT_FALSE(r.summary.dir_hit);
  EXPECT_FALSE(r.summary.near_draw_hit);
  EXPECT_FALSE(r.summary.avg_total_err);
  EXPECT_EQ(without_stamp(r.text),
            "赛果对照  STAMP\n对上比分 0/1 场（请先「更新最近赛果」写入历史库）\n方向：暂无比分\n近乎场：无\n\n\n\n"
            "周六001 阿森纳 vs 切尔西  预测净胜0.35 实—  赛果库尚无比分");
  // A missing database is read as "no results" and is not created by the comparison.
  EXPECT_FALSE(fs::exists(env.dir.path() / "data" / "jcw_history.db"));  // nothing created
}

TEST(CompareArchiveRows, ADatabaseThatCannotBeReadFails) {
  Env env;
  fs::create_directories(env.dir.path() / "data");
  std::ofstream(env.dir.path() / "data" / "jcw_history.db") << "not a database at all, just text";
  // A file that exists but is not a database throws, unlike a missing file.
  EXPECT_THROW(compare_archive_rows({row("1", "a", "b", "2026-12-13", 0, 2, "平", 0.3, {})}), std::runtime_error);
}

TEST(MergeAccuracy, WeightsDaysByTheirCountsAndReplacesARepeatedDay) {
  Env env;
  fs::path ledger = env.dir.path() / "exports" / "lambda_reports" / "lambda_accuracy.json";
  fs::create_directories(ledger.parent_path());
  // Keys the merge does not own must survive the rewrite.
  std::ofstream(ledger) << R"({"owner_note": "keep me", "days": {}})";

  ComparisonSummary a;
  a.matched = 10, a.total_rows = 12, a.dir_hit = 50.0, a.dir_n = 10, a.reasonable_hit = 40.0;
  ComparisonSummary b;
  b.matched = 30, b.total_rows = 30, b.dir_hit = 80.0, b.dir_n = 30, b.near_draw_hit = 25.0, b.near_n = 4,
  b.reasonable_hit = 60.0;
  merge_accuracy("2026-12-13", a);
  merge_accuracy("2026-12-14", b);
  ojson doc = must_read_json(ledger);
  EXPECT_EQ(doc["owner_note"], "keep me");
  // Day percentages are weighted by their counts. Direction uses `dir_n`: (50×10 + 80×30)/40 =
  // 72.5. Reasonable uses `matched`: (40×10 + 60×30)/40 = 55. Near-draw has only day b, so it
  // stays 25.
  EXPECT_EQ(doc["overall"].dump(), R"({"dir_hit":72.5,"near_draw_hit":25.0,"reasonable_hit":55.0,"days":2})");

  // The first day merged again keeps its place; overall.days stays.
  a.dir_hit = 70.0;
  // Merging an existing day replaces its entry. The day keeps its key position and the day count
  // does not grow.
  merge_accuracy("2026-12-13", a);
  doc = must_read_json(ledger);
  EXPECT_EQ(doc["days"].begin().key(), "2026-12-13");
  EXPECT_EQ(doc["days"]["2026-12-13"]["dir_hit"], 70.0);
  EXPECT_EQ(doc["overall"]["days"], 2);
  // (70×10 + 80×30)/40 = 77.5.
  EXPECT_EQ(doc["overall"]["dir_hit"], 77.5);
  // A field left unset in the summary is stored as null, not 0.
  EXPECT_TRUE(doc["days"]["2026-12-13"]["near_draw_hit"].is_null());
}

TEST(MergeAccuracy, AnUnreadableLedgerIsKeptBesideTheNewOne) {
  Env env;
  fs::path folder = env.dir.path() / "exports" / "lambda_reports";
  fs::create_directories(folder);
  std::ofstream(folder / "lambda_accuracy.json") << R"({"days": {"2026-12-01": )";
  ComparisonSummary s;
  merge_accuracy("2026-12-14", s);
  ojson doc = must_read_json(folder / "lambda_accuracy.json");
  EXPECT_EQ(doc["days"].size(), 1u);
  // An empty summary gives null overall rates but still counts as one day.
  EXPECT_EQ(doc["overall"].dump(), R"({"dir_hit":null,"near_draw_hit":null,"reasonable_hit":null,"days":1})");
  int kept = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind("lambda_accuracy.json.bad-", 0) == 0) {
      ++kept;
      // The kept copy's name is the ledger name, `.bad-`, and a suffix of fixed length. Only the
      // length is checked, so the check does not depend on the time of the run.
      EXPECT_EQ(name.size(), std::string("lambda_accuracy.json.bad-20261214-093000").size());
      EXPECT_EQ(must_read_text(e.path()), R"({"days": {"2026-12-01": )");
    }
  }
  EXPECT_EQ(kept, 1);
}
