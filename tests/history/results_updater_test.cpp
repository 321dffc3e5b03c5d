/*
 * Checks the results updater against FakeLotteryServer. api_to_sqlite_row maps one answer object
 * to a HistoryRow and its play JSON, and fmt_odds renders odds as text. api_get and fetch_range
 * read one date range page by page, with waits and rate-limit retries. update_recent and
 * update_results split the days into chunks, upsert the finished rows and record which days were
 * fetched. The ResultsUpdate fixture points CORVANE_ROOT at a temporary folder and
 * CORVANE_API_HOST at the fake server, and swaps the wait for one that records each pause. Dates
 * come from today_iso, and later runs in a test see the database and day records of earlier ones.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/http_client.h"
#include "base/local_time.h"
#include "history/history_query.h"
#include "history/results_updater_detail.h"
#include "history/sqlite_handle.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Every field is fixed except score, half score and line, and the id is always 2041990.
ojson match_obj(const std::string& score, const std::string& half, const std::string& line) {
  return FakeLotteryServer::result_row(2041990, "2026-03-05 19:30:00", "周四001", "英冠", "利兹联", "桑德兰", score,
                                       half, line);
}

// Dereferences without a check, so it suits only objects known to give a row.
std::string play_of(const ojson& m) { return api_to_sqlite_row(m)->play_results; }

// Runs against a fake server in a temporary ROOT; waits are recorded, not slept.
class ResultsUpdate : public ::testing::Test {
 protected:
  // set_results_wait returns the wait it replaces; TearDown restores it.
  void SetUp() override {
    old_wait_ = set_results_wait([this](double s) { waits.push_back(s); });
  }
  void TearDown() override { set_results_wait(old_wait_); }

  UpdateResult run(int days) {
    return update_recent(days, [this](const std::string& line) { log.push_back(line); });
  }
  fs::path db() const { return dir.path() / "data" / "jcw_history.db"; }
  // Expected dates are offsets from today_iso, so the asserted ranges move with the clock.
  std::string day(int offset) const { return *add_days(today_iso(), offset); }
  // Only requests to the results path are kept, since the server may log others.
  std::vector<FakeLotteryServer::LoggedRequest> result_requests() const {
    std::vector<FakeLotteryServer::LoggedRequest> out;
    for (auto& r : server.requests())
      if (r.path == FakeLotteryServer::RESULTS_PATH) out.push_back(r);
    return out;
  }

  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
  FakeLotteryServer server{false};
  ScopedEnv api{"CORVANE_API_HOST", server.base_url()};
  std::vector<double> waits;
  std::vector<std::string> log;
  WaitFn old_wait_;
};

}  // namespace

// Worked example. A 2:1 score gives spf 胜. With line -1 the home side's 2 becomes 1, which draws
// against 1, so rq is 让平 at hhad d 3.60. bf takes crs "2:1" at 8, and zjq sums to 3 at ttg 3.4. A
// 1:1 half then a home win gives bqc 平胜, read from hafu "平-胜". All odds are written with two
// decimals, and the spf odds 2.10 come from the helper row itself.
TEST(ResultsRowMapping, WorkedExampleHomeWinAfterHalfTimeDraw) {
  ojson m = match_obj("2:1", "1:1", "-1");
  m["hhad"] = ojson{{"h", "4.10"}, {"d", "3.60"}, {"a", "1.65"}};
  m["crs"] = ojson{{"2:1", "8"}, {"sother", "50"}};
  m["ttg"] = ojson{{"3", "3.4"}};
  m["hafu"] = ojson{{"平-胜", "4.6"}};
  auto row = api_to_sqlite_row(m);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->match_id, 2041990);
  EXPECT_EQ(row->match_date, "2026-03-05");
  EXPECT_EQ(row->goal_line, "-1");
  EXPECT_EQ(row->score, "2:1");
  EXPECT_EQ(row->half_score, "1:1");
  EXPECT_EQ(row->is_finished, 1);
  EXPECT_EQ(row->play_results,
            R"({"spf":{"result":"胜","odds":"2.10"},"rq":{"result":"让平","odds":"3.60","line":"-1"},)"
            R"("bf":{"result":"2:1","odds":"8.00"},"zjq":{"result":"3","odds":"3.40"},)"
            R"("bqc":{"result":"平胜","odds":"4.60"}})");
  EXPECT_EQ(row->search_text, "周四001 英冠 利兹联 桑德兰 2026-03-05");
}

TEST(ResultsRowMapping, ScoresLinesAndMissingParts) {
  struct Case {
    const char* score;
    const char* half;
    const char* line;
    const char* expect_play;
  };
  // The full-width colon in "3：0" is read as a colon. An empty line gives rq 无 with an empty line.
  // Line +1 lifts home 0 to 1 against 1, a draw, so rq is 让平. "abc" can't be applied, so rq is 无
  // but the text is still kept as the line. An empty half score leaves bqc empty, while a 0:0 half
  // with a 0:1 result gives 平负.
  const Case cases[] = {
      {"3：0", "", "",
       R"({"spf":{"result":"胜","odds":"2.10"},"rq":{"result":"无","odds":"","line":""},)"
       R"("bf":{"result":"3:0","odds":""},"zjq":{"result":"3","odds":""},"bqc":{"result":"","odds":""}})"},
      {"0:1", "0:0", "+1",
       R"({"spf":{"result":"负","odds":"3.05"},"rq":{"result":"让平","odds":"","line":"+1"},)"
       R"("bf":{"result":"0:1","odds":""},"zjq":{"result":"1","odds":""},)"
       R"("bqc":{"result":"平负","odds":""}})"},
      {"1:1", "", "abc",
       R"({"spf":{"result":"平","odds":"3.20"},"rq":{"result":"无","odds":"","line":"abc"},)"
       R"("bf":{"result":"1:1","odds":""},"zjq":{"result":"2","odds":""},)"
       R"("bqc":{"result":"","odds":""}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    ojson m = match_obj(c.score, c.half, c.line);
    m["hhad"] = ojson{{"draw", ""}};  // an empty value is passed over
    auto row = api_to_sqlite_row(m);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->play_results, c.expect_play);
    EXPECT_EQ(row->goal_line.has_value(), std::string(c.line) != "");
    EXPECT_EQ(row->half_score.has_value(), std::string(c.half) != "");
  }
  // A top-level odds value of 0 falls back to the had pool.
  ojson m = match_obj("2:0", "", "");
  m["h"] = 0;
  m["had"] = ojson{{"win", 1.9}};
  EXPECT_EQ(ojson::parse(play_of(m))["spf"]["odds"], "1.90");
}

// A score needs digits on both sides of a colon. The id must be digits and the date yyyy-mm-dd
// with two-digit parts. The home name must be non-blank after trimming, in one field or the other.
TEST(ResultsRowMapping, ObjectsThatGiveNoRow) {
  std::vector<ojson> bad;
  for (const char* score : {"", "-:-", "abc", "2-1", "2:x"}) bad.push_back(match_obj(score, "", ""));
  ojson id = match_obj("1:0", "", "");
  id["matchId"] = "A123";
  bad.push_back(id);
  ojson date = match_obj("1:0", "", "");
  date["matchDate"] = "2026-3-5";
  bad.push_back(date);
  ojson home = match_obj("1:0", "", "");
  home["allHomeTeam"] = " ";
  home["homeTeam"] = "";
  bad.push_back(home);
  for (const auto& m : bad) EXPECT_FALSE(api_to_sqlite_row(m)) << m.dump();
  // homeTeam stands in for an empty allHomeTeam; a string id is fine.
  ojson ok = match_obj("1:0", "", "");
  ok["allHomeTeam"] = "";
  ok["homeTeam"] = " 利兹 ";
  ok["matchId"] = "77";
  // Both away names are removed, yet the row is still written with an empty away team.
  ok.erase("allAwayTeam");
  ok.erase("awayTeam");
  auto row = api_to_sqlite_row(ok);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->home_team, "利兹");
  EXPECT_EQ(row->away_team, "");
  EXPECT_EQ(row->match_id, 77);
}

TEST(ResultsRowMapping, CorrectScoreAndTotalGoalsOddsKeys) {
  // Scores off the regular grid take the matching "other" key even when crs lists the exact score.
  // 6:0 reads 胜其他 at 80 rather than 900, 4:4 reads 平其他, and 3:5 reads 负其他 at 150 rather than 600;
  // 3:3 keeps its own entry. Values of 100 or more print with one decimal here.
  const ojson crs = {{"6:0", "900"},    {"胜其他", "80"}, {"3:3", "60"},  {"4:4", "500"},
                     {"平其他", "120"}, {"1:6", "700"},   {"3:5", "600"}, {"负其他", "150"}};
  struct Case {
    const char* score;
    const char* bf_odds;
  };
  for (const auto& c :
       {Case{"6:0", "80.00"}, Case{"3:3", "60.00"}, Case{"4:4", "120.0"}, Case{"1:6", "150.0"}, Case{"3:5", "150.0"}}) {
    SCOPED_TRACE(c.score);
    ojson m = match_obj(c.score, "", "");
    m["crs"] = crs;
    EXPECT_EQ(ojson::parse(play_of(m))["bf"]["odds"], c.bf_odds);
  }
  // Eight goals keep the result "8" but take the odds under key "7" when that key is present
  // (21.00). They fall back to key "8" only when "7" is missing.
  ojson m = match_obj("5:3", "", "");
  m["ttg"] = ojson{{"8", "99"}, {"7", "21"}};
  ojson play = ojson::parse(play_of(m));
  EXPECT_EQ(play["zjq"]["result"], "8");
  EXPECT_EQ(play["zjq"]["odds"], "21.00");
  m["ttg"] = ojson{{"8", "99"}};
  EXPECT_EQ(ojson::parse(play_of(m))["zjq"]["odds"], "99.00");
}

TEST(ResultsRowMapping, OddsText) {
  const std::pair<ojson, const char*> cases[] = {
      {2, "2.00"},        {150, "150.0"}, {"-", "-"},    {"1.5", "1.50"},          {100.25, "100.25"}, {"250", "250.0"},
      {99.999, "100.00"}, {"", ""},       {nullptr, ""}, {"200.0000001", "200.0"}, {"  3.1 ", "3.10"}, {"abc", "abc"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fmt_odds(value), text) << value.dump();
}

TEST_F(ResultsUpdate, WritesFinishedMatchesAndCountsTheRest) {
  // Two finished rows fall within the last 14 days and one row today has no score. The row 20 days
  // back lies outside every asked range, so it is never returned, and fetched counts 3.
  server.set_results(
      {FakeLotteryServer::result_row(1, day(-2), "周一001", "英超", "Arsenal", "切尔西", "2:1", "1:1", "-1"),
       FakeLotteryServer::result_row(2, day(-1), "周二001", "西甲", "皇马", "巴萨", "0:0"),
       FakeLotteryServer::result_row(3, day(0), "周三001", "英超", "热刺", "曼联", ""),   // not played
       FakeLotteryServer::result_row(4, day(-20), "周一009", "英超", "A", "B", "1:0")});  // outside
  UpdateResult r = run(14);
  EXPECT_EQ(r.fetched, 3);
  // total is the number of rows stored after the run, and sqlite carries the stored date span.
  EXPECT_EQ(r.upserted, 2);
  EXPECT_EQ(r.no_score, 1);
  EXPECT_EQ(r.total, 2);
  EXPECT_TRUE(r.sqlite.exists);
  EXPECT_EQ(r.sqlite.date_min, day(-2));
  EXPECT_EQ(r.sqlite.date_max, day(-1));
  EXPECT_EQ(log.front(), "开始更新最近 14 天赛果 …");
  EXPECT_EQ(log[1], "拉取 " + day(-14) + " ~ " + day(-8));
  // An empty page ends its range without a page line.
  EXPECT_EQ(log[2], "拉取 " + day(-7) + " ~ " + day(-1));
  // A page line gives the range, the page number, the rows added and the running total.
  EXPECT_EQ(log[3], "  " + day(-7) + "~" + day(-1) + " 第1页 +2（累计 2）");
  EXPECT_EQ(log.end()[-4], "官网返回 3 条原始记录");
  EXPECT_EQ(log.end()[-3], "可入库完赛 2 场，无比分 1 场");
  EXPECT_EQ(log.end()[-2], "本地历史库 2 场，日期 " + day(-2) + " ~ " + day(-1));
  EXPECT_EQ(log.back(), "完成。");
  // Three chunks: -14..-8, -7..-1, today; one page each, 0.8 s after every chunk.
  auto reqs = result_requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].params.at("matchBeginDate"), day(0));
  // The query parameters are sent in this order, with pageSize 50.
  EXPECT_EQ(reqs[0].target.substr(reqs[0].target.find('?')), "?matchBeginDate=" + day(-14) +
                                                                 "&matchEndDate=" + day(-8) +
                                                                 "&pageSize=50&pageNo=1&isFix=0&matchPage=1&pcOrWap=1");
  EXPECT_EQ(reqs[0].headers.at("Accept"), "application/json, text/plain, */*");
  EXPECT_EQ(waits, (std::vector<double>{0.8, 0.8, 0.8}));

  // The stored order puts day -1 first, so stored[1] is the Arsenal row; its search text holds the
  // name lower-cased.
  auto stored = query_matches();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].home_team, "Arsenal");
  EXPECT_EQ(stored[1].search_text, "周一001 英超 arsenal 切尔西 " + day(-2));
  EXPECT_EQ(stored[1].play["rq"]["result"], "让平");

  // The same update again: same rows, meta rewritten.
  SqliteDb before(db(), SqliteDb::Mode::read_only);
  r = run(14);
  EXPECT_EQ(r.total, 2);
  EXPECT_EQ(sqlite_status().count, 2);
  SqliteStatement meta(before.handle(), "SELECT key, value FROM meta ORDER BY key");
  std::vector<std::string> keys;
  while (meta.step())
    keys.push_back(meta.text(0) + "=" + (meta.text(0) == "last_incremental_update" ? "" : meta.text(1)));
  EXPECT_EQ(keys, (std::vector<std::string>{"date_max=" + day(-1), "date_min=" + day(-2),
                                            "last_incremental_update=", "total_matches=2"}));
}

// 120 rows in one range with pages of 50 come back as 50, 50 and 20, and the short third page ends
// the range. A 1.1 s wait comes between pages but none follows the last.
TEST_F(ResultsUpdate, PagingStopsOnAShortPageOrOnAPageWithNothingNew) {
  std::vector<ojson> rows;
  for (int i = 0; i < 120; ++i)
    rows.push_back(FakeLotteryServer::result_row(1000 + i, day(-1), "周二" + std::to_string(100 + i), "英超",
                                                 "H" + std::to_string(i), "A", "1:0"));
  server.set_results(rows);
  auto got = fetch_range(day(-1), day(0), [this](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(got.size(), 120u);
  EXPECT_EQ(result_requests().size(), 3u);  // 50, 50, 20
  EXPECT_EQ(log.back(), "  " + day(-1) + "~" + day(0) + " 第3页 +20（累计 120）");
  EXPECT_EQ(waits, (std::vector<double>{1.1, 1.1}));

  // A full page of objects already seen ends the range.
  server.clear_requests();
  // Cut to 50 rows, page 1 is full. The fault answers the next request with those same 50 objects,
  // so the page adds nothing new and reading stops after two requests.
  rows.resize(50);
  server.set_results(rows);
  ojson page1 = ojson{{"errorCode", "0"}, {"value", {{"matchResult", rows}}}};
  server.push_fault(FakeFault::answer(page1), FakeLotteryServer::RESULTS_PATH, 2);
  got = fetch_range(day(-1), day(0));
  EXPECT_EQ(got.size(), 50u);
  EXPECT_EQ(result_requests().size(), 2u);
}

TEST_F(ResultsUpdate, DaysAreClampedToOneThroughSevenHundredThirty) {
  // Zero days is raised to one, which asks for yesterday through today in a single request, while
  // the log still shows the 0 as given.
  run(0);
  auto reqs = result_requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].params.at("matchBeginDate"), day(-1));
  EXPECT_EQ(reqs[0].params.at("matchEndDate"), day(0));
  EXPECT_EQ(log.front(), "开始更新最近 0 天赛果 …");
  server.clear_requests();
  // 800 is cut to 730, and days -730 through today make 731: 104 chunks of seven plus one of
  // three, 105 requests.
  run(800);
  reqs = result_requests();
  ASSERT_EQ(reqs.size(), 105u);  // 731 days in chunks of seven
  EXPECT_EQ(reqs.front().params.at("matchBeginDate"), day(-730));
  EXPECT_EQ(reqs.back().params.at("matchEndDate"), day(0));
  // Nothing finished: nothing opened for writing, total 0 without a database.
  EXPECT_FALSE(fs::exists(db()));
}

TEST_F(ResultsUpdate, RateLimitIsWaitedOutOtherErrorsEndTheRange) {
  server.set_results({FakeLotteryServer::result_row(1, day(0), "周三001", "英超", "H", "A", "1:0")});
  // Faults are served in order. An errorCode P0001 answer and an HTTP 429 both count as rate
  // limiting, with waits of 8 s then 14 s, and the third request gets the real page.
  server.push_fault(FakeFault::answer({{"errorCode", "P0001"}, {"errorMessage", "x"}}),
                    FakeLotteryServer::RESULTS_PATH);
  server.push_fault(FakeFault::answer({{"errorCode", 1}, {"errorMessage", "访问过于频繁"}}, 429),
                    FakeLotteryServer::RESULTS_PATH);
  auto page = api_get(day(0), day(0), 1, [this](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(page["value"]["matchResult"].size(), 1u);
  EXPECT_EQ(waits, (std::vector<double>{8, 14}));
  EXPECT_EQ(log, (std::vector<std::string>{"  限流，等待 8s …", "  限流，等待 14s …"}));

  // Eight rate-limited answers give an empty answer.
  waits.clear();
  // Eight P0001 answers in a row use up the retries. The last wait asked is 50 s, and api_get then
  // returns an empty object rather than throwing.
  server.push_fault(FakeFault::answer({{"errorCode", "P0001"}}), FakeLotteryServer::RESULTS_PATH, 8);
  EXPECT_EQ(api_get(day(0), day(0), 1), ojson::object());
  EXPECT_EQ(waits.back(), 50);

  // Another error ends that chunk only; the next chunk is still fetched.
  log.clear();
  // In a 7-day run the E500 answers the first chunk, -7..-1, which only ends that chunk. Today's
  // chunk still returns row 1.
  server.push_fault(FakeFault::answer({{"errorCode", "E500"}, {"errorMessage", "系统繁忙"}}),
                    FakeLotteryServer::RESULTS_PATH);
  UpdateResult r = run(7);
  EXPECT_NE(std::find(log.begin(), log.end(), "  API 错误 E500 系统繁忙"), log.end());
  EXPECT_EQ(r.upserted, 1);
}

TEST_F(ResultsUpdate, AFailedRequestEndsTheUpdateKeepingTheWeeksBefore) {
  server.set_results({FakeLotteryServer::result_row(1, day(-10), "周一001", "英超", "H", "A", "1:0"),
                      FakeLotteryServer::result_row(2, day(-3), "周五001", "英超", "H", "B", "2:0")});
  // Each failure kind is tried in the second chunk. The first chunk answers with an empty list,
  // then a non-JSON body or a closed connection makes the run throw HttpError; no finished row
  // came before the failure, so no file is created.
  for (const auto& fault : {FakeFault::not_json(), FakeFault::closed()}) {
    server.push_fault(FakeFault::answer(ojson{{"errorCode", "0"}, {"value", {{"matchResult", ojson::array()}}}}),
                      FakeLotteryServer::RESULTS_PATH);  // the first chunk is fine, and empty
    server.push_fault(fault, FakeLotteryServer::RESULTS_PATH);
    EXPECT_THROW(run(14), HttpError);
    EXPECT_FALSE(fs::exists(db()));  // nothing finished before the failure: no database
    server.clear_faults();
  }
  // The first week read and stored; the failure in the second keeps it.
  UpdateOptions options;
  options.days = 14;
  // progress is called as chunks finish. After the first chunk a closed connection is queued, so
  // row 1 (day -10) from week one is stored and its seven days recorded, while day -3's row is
  // lost with the failure.
  options.progress = [this](const UpdateProgress& p) {
    if (p.chunks_done == 1) server.push_fault(FakeFault::closed(), FakeLotteryServer::RESULTS_PATH);
  };
  EXPECT_THROW(update_results(options), HttpError);
  ASSERT_EQ(query_matches().size(), 1u);
  EXPECT_EQ(query_matches()[0].match_id, 1);
  EXPECT_EQ(fetched_days(day(-14), day(0)).size(), 7u);  // the first week only
}

TEST(ResultsDays, WhenADayIsComplete) {
  struct Case {
    int fetched_after;  // days after the day
    int unfinished;
    bool complete;
  };
  // A day is complete once it was fetched 3 or more days after it with nothing unfinished, or 30
  // or more days after it even with unfinished matches. A missing fetch date or a malformed day is
  // not complete.
  const Case cases[] = {{0, 0, false}, {2, 0, false},  {3, 0, true}, {40, 0, true},
                        {3, 1, false}, {29, 2, false}, {30, 1, true}};
  for (const Case& c : cases) {
    FetchedDay d{"2026-03-05", *add_days("2026-03-05", c.fetched_after), 10, c.unfinished};
    EXPECT_EQ(day_is_complete(d), c.complete) << c.fetched_after << " " << c.unfinished;
  }
  EXPECT_FALSE(day_is_complete({"2026-03-05", "", 0, 0}));
  EXPECT_FALSE(day_is_complete({"bad", "2026-12-01", 0, 0}));
}

TEST_F(ResultsUpdate, CompleteDaysAreNotFetchedAgain) {
  server.set_results({FakeLotteryServer::result_row(1, day(-10), "周一001", "英超", "H", "A", "1:0"),
                      FakeLotteryServer::result_row(2, day(-5), "周一002", "英超", "H", "B", "1:1"),
                      FakeLotteryServer::result_row(3, day(-5), "周一003", "英超", "C", "A", ""),  // not played yet
                      FakeLotteryServer::result_row(4, day(-1), "周一004", "英超", "C", "B", "0:2")});
  UpdateResult r = run(14);
  EXPECT_EQ(r.upserted, 3);
  EXPECT_EQ(r.skipped_days, 0);
  EXPECT_EQ(r.pages, 3);
  const auto days = fetched_days(day(-14), day(0));
  ASSERT_EQ(days.size(), 15u);
  EXPECT_EQ(days[9].day, day(-5));
  EXPECT_EQ(days[9].matches, 2);
  EXPECT_EQ(days[9].unfinished, 1);
  EXPECT_EQ(days[9].fetched_on, today_iso());

  // Again: the day with the unplayed match and the last days only.
  server.clear_requests();
  log.clear();
  // Second run on the same day. Days -14..-3 were fetched 3 or more days after them; all of them
  // but day -5, which has an unplayed match, are complete, which makes 11. The rest is asked as
  // day -5 alone and as -2 through today.
  r = run(14);
  EXPECT_EQ(r.skipped_days, 11);
  EXPECT_NE(std::find(log.begin(), log.end(), "已完整入库的 11 天不再拉取"), log.end());
  std::vector<std::pair<std::string, std::string>> asked;
  for (const auto& q : result_requests())
    asked.emplace_back(q.params.at("matchBeginDate"), q.params.at("matchEndDate"));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{day(-5), day(-5)}, {day(-2), day(0)}}));
  EXPECT_EQ(r.upserted, 2);  // the match of day -5 and that of day -1 written again
  EXPECT_EQ(sqlite_status().count, 3);
}

// 120 finished rows fall on day -10 and one more on day -1, so week one needs three pages.
TEST_F(ResultsUpdate, AStoppedOrFailedWeekIsFetchedAgain) {
  std::vector<ojson> rows;
  for (int i = 0; i < 120; ++i)
    rows.push_back(FakeLotteryServer::result_row(1000 + i, day(-10), "周二" + std::to_string(100 + i), "英超",
                                                 "H" + std::to_string(i), "A", "1:0"));
  rows.push_back(FakeLotteryServer::result_row(5, day(-1), "周一005", "英超", "C", "B", "0:2"));
  server.set_results(rows);
  // Stopped after the first page: its rows stay, the week is not taken as complete.
  bool stop = false;
  UpdateOptions options;
  options.days = 14;
  // log and stop are both consulted during the run. The first page line sets stop, so the update
  // ends after one request with that page's 50 rows upserted and no day recorded as fetched.
  options.log = [&](const std::string& line) {
    if (line.find("第1页") != std::string::npos) stop = true;
  };
  options.stop = [&] { return stop; };
  UpdateResult r = update_results(options);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.upserted, 50);
  EXPECT_EQ(result_requests().size(), 1u);
  EXPECT_TRUE(fetched_days(day(-14), day(0)).empty());

  // An error answer in the middle of a week leaves that week open too.
  server.clear_requests();
  const ojson page1 = {{"errorCode", "0"},
                       {"value", {{"matchResult", std::vector<ojson>(rows.begin(), rows.begin() + 50)}}}};
  // In the first chunk, page 1 answers 50 rows and page 2 an E500. Those 50 rows plus day -1's row
  // make 51, but only the eight days from -7 through today are recorded.
  server.push_fault(FakeFault::answer(page1), FakeLotteryServer::RESULTS_PATH);
  server.push_fault(FakeFault::answer({{"errorCode", "E500"}, {"errorMessage", "系统繁忙"}}),
                    FakeLotteryServer::RESULTS_PATH);
  r = run(14);
  EXPECT_EQ(r.upserted, 51);
  const auto days = fetched_days(day(-14), day(0));
  ASSERT_EQ(days.size(), 8u);  // the first week failed, -7 .. today were read
  EXPECT_EQ(days.front().day, day(-7));

  // The next run reads the open week whole.
  server.clear_requests();
  // The open week is asked again from day -14, and the rest of its 120 rows is read. That brings
  // the count to 121 and records all fifteen days.
  r = run(14);
  EXPECT_EQ(result_requests().front().params.at("matchBeginDate"), day(-14));
  EXPECT_EQ(sqlite_status().count, 121);
  EXPECT_EQ(fetched_days(day(-14), day(0)).size(), 15u);
}

TEST(ResultsDatabase, AFailedWriteRollsBack) {
  TempDir dir;
  fs::path db = dir.path() / "jcw.db";
  HistoryRow good;
  good.match_id = 1;
  good.match_date = "2026-03-05";
  good.home_team = "H";
  good.play_results = "{}";
  good.search_text = "h";
  // upsert_sqlite creates the file at the given path and returns the number of rows written.
  ASSERT_EQ(upsert_sqlite({good}, db), 1);
  HistoryRow next = good;
  next.match_id = 2;
  HistoryRow broken = good;
  broken.match_id = 3;
  broken.match_date = "2026-03-09";
  {  // A trigger stands in for a write that fails half-way.
    SqliteDb raw(db, SqliteDb::Mode::read_write_create);
    raw.exec(
        "CREATE TRIGGER no_three BEFORE INSERT ON matches WHEN NEW.match_id = 3 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // The trigger aborts the insert of id 3 after id 2 went in. The throw must leave neither row
  // behind, so the count stays 1 and date_max stays 2026-03-05 rather than 2026-03-09.
  EXPECT_THROW(upsert_sqlite({next, broken}, db), std::runtime_error);
  DbStatus st = sqlite_status(db);
  EXPECT_EQ(st.count, 1);
  EXPECT_EQ(st.date_max, "2026-03-05");
  // sqlite_status on a missing path reports it absent without creating the file.
  EXPECT_FALSE(sqlite_status(dir.path() / "none.db").exists);
  EXPECT_FALSE(fs::exists(dir.path() / "none.db"));
}
