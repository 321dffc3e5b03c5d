/*
 * Builds small history databases under a temporary CORVANE_ROOT and checks the readers against
 * them. query_matches filters by date range, league, team and number, then orders and limits the
 * rows; get_match reads one row, and db_status reads the count and date span. The detail and spf
 * formatters turn a row's play JSON into text. QueryEnv and MonitorEnv hold the TempDir and the
 * root variable for the life of one test, so every database, plugin or session file they make
 * lives there. The monitor tests copy a fake plugin into plugins, write session files, and compare
 * the text lookup_monitor_text returns.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "history/history_query_detail.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The away team, score and number pattern are fixed. The caller passes the search text apart from
// the home name, so a team search can be shown to match search_text: row 2's home is upper-case,
// its search words lower-case.
HistoryRow hrow(std::int64_t id, const std::string& date, const std::string& num, const std::string& league,
                const std::string& home, const std::string& search, const std::string& play) {
  HistoryRow r;
  r.match_id = id;
  r.match_date = date;
  r.match_num = num;
  r.league = league;
  r.home_team = home;
  r.away_team = "切尔西";
  r.score = "2:1";
  r.play_results = play;
  r.search_text = search;
  return r;
}

// Play text with all five markets filled. zjq's odds are an empty string, so the detail view has
// to fall back to '-' for them.
const char* PLAY =
    R"({"spf":{"result":"胜","odds":"2.10"},"rq":{"result":"让平","odds":"3.60","line":"-1"},)"
    R"("bf":{"result":"2:1","odds":"8.00"},"zjq":{"result":"3","odds":""},"bqc":{"result":"平胜","odds":"4.60"}})";

// Rows 1 and 2 share a date, so their order falls to the number text; row 3 is newest and row 4
// oldest. The play texts are a full object, an empty object, an array and no JSON at all. Only row
// 1 gets a goal line and a half score.
struct QueryEnv {
  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
  QueryEnv() {
    HistoryRow first = hrow(1, "2026-03-05", "周四002", "英超", "Arsenal", "周四002 英超 arsenal 切尔西", PLAY);
    first.goal_line = "-1";
    first.half_score = "1:1";
    upsert_sqlite({first, hrow(2, "2026-03-05", "周四001", "西甲", "ÉTOILE", "周四001 西甲 étoile 切尔西", "{}"),
                   hrow(3, "2026-03-06", "周五001", "英超", "热刺", "周五001 英超 热刺 切尔西", "[1]"),
                   hrow(4, "2026-03-04", "周三001", "德甲", "拜仁", "周三001 德甲 拜仁 切尔西", "not json")},
                  dir.path() / "data" / "jcw_history.db");
  }
};

std::vector<std::int64_t> ids(const std::vector<HistoryMatch>& list) {
  std::vector<std::int64_t> out;
  for (const auto& m : list) out.push_back(m.match_id);
  return out;
}

}  // namespace

TEST(HistoryQuery, FiltersOrderAndLimit) {
  QueryEnv env;
  struct Case {
    std::string from, to, league, team, num;
    int limit;
    std::vector<std::int64_t> expect;
  };
  // The from bound is trimmed and only its date part is kept, so " 2026-03-05 12:00:00" still
  // takes in the 5th; both bounds include their day. The league " 英 " is trimmed and matched as
  // part of a name, which catches both 英超 rows. A limit of 1 keeps only the newest row.
  const Case cases[] = {
      {"", "", "", "", "", 800, {3, 2, 1, 4}},  // newest date first, then number in text order
      {" 2026-03-05 12:00:00", "", "", "", "", 800, {3, 2, 1}},
      {"", "2026-03-05", "", "", "", 800, {2, 1, 4}},
      {"2026-03-05", "2026-03-05", "", "", "", 800, {2, 1}},
      {"", "", " 英 ", "", "", 800, {3, 1}},
      {"", "", "", "arsenal", "", 800, {1}},
      {"", "", "", "étoile", "", 800, {2}},  // found through the lower-cased search words
      {"", "", "", "", "周四", 800, {2, 1}},
      {"", "", "", "", "", 1, {3}},
      {"", "", "", "%", "", 800, {3, 2, 1, 4}},  // the pattern is used as typed
      {"", "", "", "' OR 1=1; DROP TABLE matches; --", "", 800, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + "|" + c.to + "|" + c.league + "|" + c.team + "|" + c.num);
    EXPECT_EQ(ids(query_matches(c.from, c.to, c.league, c.team, c.num, c.limit)), c.expect);
  }
  EXPECT_EQ(db_status().count, 4);  // still there after the hostile text
  auto all = query_matches();
  // In the order 3, 2, 1, 4, all[2] is row 1, so its parsed odds and goal line can be read back.
  // all[0] and all[3] are rows 3 and 4.
  EXPECT_EQ(all[2].play["spf"]["odds"], "2.10");
  EXPECT_EQ(all[2].goal_line, "-1");
  EXPECT_EQ(all[0].play, ojson::object());  // JSON that is no object
  EXPECT_EQ(all[3].play, ojson::object());  // no JSON at all
  // Row 3 was written without a goal line, so the optional stays empty.
  EXPECT_FALSE(all[0].goal_line);
  EXPECT_FALSE(all[0].is_finished);

  auto one = get_match(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->is_finished, 1);
  // play_results keeps the stored text exactly, while play holds the parsed object.
  EXPECT_EQ(one->play_results, PLAY);
  EXPECT_EQ(one->play["bqc"]["result"], "平胜");
  // An id that isn't stored gives an empty result rather than an error.
  EXPECT_FALSE(get_match(99));
}

// With no database under the root, every reader returns empty values. to_json still writes all
// four keys, with false, zero and empty strings.
TEST(HistoryQuery, AMissingDatabaseGivesEmptyResultsAndIsNotCreated) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  EXPECT_TRUE(query_matches("2026-03-01", "2026-03-09").empty());
  EXPECT_FALSE(get_match(1));
  DbStatus st = db_status();
  EXPECT_FALSE(st.exists);
  EXPECT_EQ(st.to_json().dump(), R"({"exists":false,"count":0,"date_min":"","date_max":""})");
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "jcw_history.db"));
}

// CORVANE_ROOT names a folder with no database, and CORVANE_RESOURCES names one holding a shipped
// database. The path resolves to the root's own file, yet the first query already sees row 7, so
// the shipped rows are in place there before the read.
TEST(HistoryQuery, AnInstalledBuildStartsFromItsShippedDatabase) {
  TempDir dir;
  fs::create_directory(dir.path() / "root");  // a program folder the user names must exist
  ScopedEnv root("CORVANE_ROOT", (dir.path() / "root").string());
  ScopedEnv res("CORVANE_RESOURCES", (dir.path() / "share").string());
  upsert_sqlite({hrow(7, "2026-01-01", "周四001", "英超", "H", "h", "{}")},
                dir.path() / "share" / "data" / "jcw_history.db");
  EXPECT_EQ(resolve_jcw_db(), dir.path() / "root" / "data" / "jcw_history.db");
  EXPECT_EQ(ids(query_matches()), std::vector<std::int64_t>{7});
  // Once there, the program's own copy is used and the shipped one is left alone.
  upsert_sqlite({hrow(8, "2026-01-02", "周五001", "英超", "H", "h", "{}")});
  EXPECT_EQ(db_status().count, 2);
  EXPECT_EQ(sqlite_status(dir.path() / "share" / "data" / "jcw_history.db").count, 1);
}

TEST(HistoryQuery, MatchDetailAndSpfReaders) {
  QueryEnv env;
  auto all = query_matches();
  // all[2] is row 1 with every market filled, and the rq line shows its line after "盘". all[3] is
  // row 4, whose play is not JSON, so every value and every odds field falls back to '-'.
  EXPECT_EQ(format_match_detail(all[2]),
            "2026-03-05  周四002  英超\nArsenal  2:1  切尔西\n半场 1:1    让球 -1\n\n【玩法结果 / 终赔】\n"
            "  胜平负: 胜    终赔 2.10\n  让球: 让平 盘-1    终赔 3.60\n  比分: 2:1    终赔 8.00\n"
            "  总进球: 3    终赔 -\n  半全场: 平胜    终赔 4.60");
  EXPECT_EQ(
      format_match_detail(all[3]),
      "2026-03-04  周三001  德甲\n拜仁  2:1  切尔西\n半场 -    让球 -\n\n【玩法结果 / 终赔】\n"
      "  胜平负: -    终赔 -\n  让球: -    终赔 -\n  比分: -    终赔 -\n  总进球: -    终赔 -\n  半全场: -    终赔 -");
  EXPECT_EQ(row_spf_odds(all[2]), "2.10");
  EXPECT_EQ(row_spf_result(all[2]), "胜");
  // For a row with no spf, the odds reader gives '-' while the result reader gives an empty
  // string.
  EXPECT_EQ(row_spf_odds(all[3]), "-");
  EXPECT_EQ(row_spf_result(all[3]), "");
  HistoryMatch odd;
  odd.play = ojson{{"spf", "胜"}, {"rq", {{"result", "让负"}, {"odds", 3.5}}}};
  EXPECT_EQ(odds_of(odd.play, "spf"), "");  // a member that is no map
  // A number stored as odds is written as its plain text, so 3.5 gives "3.5".
  EXPECT_EQ(odds_of(odd.play, "rq"), "3.5");
  // A JSON string of blanks parses to an empty object, and an object passes through unchanged.
  EXPECT_EQ(parse_play(ojson("  ")), ojson::object());
  EXPECT_EQ(parse_play(ojson{{"a", 1}}), (ojson{{"a", 1}}));
}

namespace {

// install_plugin copies the fake monitor library under the file name the lookup reports when the
// library is missing. session writes data/monitor/session_<key>.json, where the key is a yyyymmdd
// day.
struct MonitorEnv {
  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
  void install_plugin() {
    fs::create_directories(dir.path() / "plugins");
    fs::copy_file(CORVANE_FAKE_MONITOR, dir.path() / "plugins" / "libcorvane_monitor.so");
  }
  void session(const std::string& key, const ojson& body) {
    fs::create_directories(dir.path() / "data" / "monitor");
    std::ofstream(dir.path() / "data" / "monitor" / ("session_" + key + ".json")) << body.dump();
  }
};

// A snapshot with win and draw odds only. The missing lose value shows as "负-" in the text.
ojson snap(const char* win, const char* draw) { return {{"odds", {{"had", {{"win", win}, {"draw", draw}}}}}}; }

}  // namespace

// An empty date or number is rejected before any plugin is looked for. With no plugin installed,
// the message starts with a fixed prefix and names the library file.
TEST(MonitorText, WithoutTheComponentOrKeysItSaysSo) {
  MonitorEnv env;
  EXPECT_EQ(lookup_monitor_text("", "周四001"), "无监控会话（缺日期或编号）");
  EXPECT_EQ(lookup_monitor_text("2026-03-05", ""), "无监控会话（缺日期或编号）");
  std::string absent = lookup_monitor_text("2026-03-05", "周四001");
  EXPECT_EQ(absent.rfind("监控复盘模块不可用：", 0), 0u) << absent;
  EXPECT_NE(absent.find("libcorvane_monitor.so"), std::string::npos);
}

TEST(MonitorText, ReadsTheSessionOfTheDayOrTheDayBefore) {
  MonitorEnv env;
  env.install_plugin();
  // The plugin is present but no session file exists yet.
  EXPECT_EQ(lookup_monitor_text("2026-03-05", "周四001"), "未找到 2026-03-05 附近的监控会话");

  ojson hints = ojson::array();
  // Nine hints are stored, but the expected text lists only the first eight.
  for (int i = 1; i <= 9; ++i) hints.push_back("规律" + std::to_string(i));
  // The session is keyed 20260304, one day before the asked date of 2026-03-05. The first and last
  // of its three snapshots become the opening and final lines.
  env.session("20260304",
              {{"full_snapshots",
                {{"周三099", ojson::array({snap("1", "2")})},
                 {"001", ojson::array({snap("2.10", "3.20"), snap("2.00", "3.30"), snap("1.95", "3.40")})}}},
               {"hints", hints}});
  // No session of its own: the day before is named; "001" is a suffix of the number.
  EXPECT_EQ(lookup_monitor_text("2026-03-05", "周四001"),
            "监控会话 20260304，快照 3 档\n初盘 胜2.10 平3.20 负-\n末档 胜1.95 平3.40 负-\n规律提示：\n"
            "  · 规律1\n  · 规律2\n  · 规律3\n  · 规律4\n  · 规律5\n  · 规律6\n  · 规律7\n  · 规律8");
  EXPECT_EQ(lookup_monitor_text("2026-03-05", "周四777"), "会话 20260304 中没有编号 周四777");
  EXPECT_EQ(lookup_monitor_text("2026-03-04", "周三099"), "会话 20260304 有 1 档快照，但特征不足");
  {
    // FAKE_MONITOR_FAIL makes the fake plugin fail one step. "hints" drops only the hint list and
    // puts a fixed line in its place; "load" turns the whole text into the error message.
    ScopedEnv fail("FAKE_MONITOR_FAIL", "hints");
    EXPECT_EQ(lookup_monitor_text("2026-03-04", "001"),
              "监控会话 20260304，快照 3 档\n初盘 胜2.10 平3.20 负-\n末档 胜1.95 平3.40 负-\n本场未触发已入库规律提示");
  }
  {
    ScopedEnv fail("FAKE_MONITOR_FAIL", "load");
    EXPECT_EQ(lookup_monitor_text("2026-03-04", "001"), "读取监控失败：load_monitor_session: fake load failure");
  }
}
