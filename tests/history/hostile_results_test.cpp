// Results answers that are hostile: ids out of range, scores past any real one,
// wrong types where names belong, failed statuses with an error body.
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "base/http_client.h"
#include "base/local_time.h"
#include "history/history_db.h"
#include "history/results_updater.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// A finished result row with a fixed date, number, league, away team, half score and line. Only
// the id, home name and score vary.
ojson row(long long id, const std::string& home = "利兹联", const std::string& score = "2:1") {
  return FakeLotteryServer::result_row(id, "2026-03-05 19:30:00", "周四001", "英冠", home, "桑德兰", score, "1:1",
                                       "-1");
}

// SetUp swaps the updater's wait for one that does nothing, and TearDown puts the previous wait
// back, so no test spends time on pauses. run asks for one day and keeps every log line.
class HostileResults : public ::testing::Test {
 protected:
  void SetUp() override {
    old_wait_ = set_results_wait([](double) {});
  }
  void TearDown() override { set_results_wait(old_wait_); }
  UpdateResult run() {
    return update_recent(1, [this](const std::string& line) { log.push_back(line); });
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  fs::path db() const { return dir.path() / "data" / "jcw_history.db"; }

  TempDir dir;
  ScopedEnv root{"CORVANE_ROOT", dir.path().string()};
  // Members are built in declaration order, so dir exists before root uses its path, and server
  // exists before api reads its base URL.
  FakeLotteryServer server{false};
  ScopedEnv api{"CORVANE_API_HOST", server.base_url()};
  std::vector<std::string> log;
  WaitFn old_wait_;
};

}  // namespace

TEST(HostileResultRow, IdsOutOfRangeAreNoIds) {
  struct Case {
    ojson id_value;
    std::optional<std::int64_t> id;
  };
  // Integer ids, whole doubles and digit strings within int64 give that id. Anything past
  // INT64_MAX (9223372036854775807), negative, fractional, not finite, written as an exponent in a
  // string, or not a scalar gives no row. 9.3e18 and 9223372036854775808.0 both lie just past the
  // limit.
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {2041990, 2041990},
      {2041990.0, 2041990},
      {"2041990", 2041990},
      {INT64_MAX, INT64_MAX},
      {1e300, std::nullopt},
      {-1e300, std::nullopt},
      {inf, std::nullopt},
      {std::nan(""), std::nullopt},
      {9.3e18, std::nullopt},
      {9223372036854775808.0, std::nullopt},
      {std::uint64_t{9223372036854775808ULL}, std::nullopt},
      {UINT64_MAX, std::nullopt},
      {-5, std::nullopt},
      {"-5", std::nullopt},
      {1.5, std::nullopt},
      {"1e300", std::nullopt},
      {ojson::object(), std::nullopt},
      {ojson::array({1}), std::nullopt},
  };
  for (const Case& c : cases) {
    ojson m = row(1);
    m["matchId"] = c.id_value;
    auto r = api_to_sqlite_row(m);
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->match_id) : std::nullopt, c.id) << c.id_value.dump();
  }
  // Read from answer text, a float id past the range is no id either.
  ojson m = *parse_json_text(R"({"matchId": 1e+300})");
  ojson full = row(1);
  full["matchId"] = m["matchId"];
  EXPECT_FALSE(api_to_sqlite_row(full));
}

TEST(HostileResultRow, ScoresNamesAndOddsOfTheWrongShape) {
  // Goals past any real score give no row, and no sum overflows.
  for (const char* score : {"9223372036854775807:1", "1:9223372036854775807", "-1:0", "1000:0"}) {
    EXPECT_FALSE(api_to_sqlite_row(row(1, "利兹联", score))) << score;
  }
  EXPECT_TRUE(api_to_sqlite_row(row(1, "利兹联", "999:0")));

  // An object where the home name belongs is no name; one of 100 KB is cut to 200 bytes.
  ojson m = row(1);
  // allHomeTeam is an object and homeTeam an array. Neither yields a string, so the row is
  // dropped.
  m["allHomeTeam"] = ojson::object({{"a", ojson::array({1, 2})}});
  m["homeTeam"] = ojson::array({"利兹联"});
  EXPECT_FALSE(api_to_sqlite_row(m));
  m = row(1, std::string(100000, 'H'));
  m["leagueNameAbbr"] = std::string(100000, 'L');
  auto r = api_to_sqlite_row(m);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->home_team, std::string(200, 'H'));
  EXPECT_EQ(r->league, std::string(200, 'L'));
  // With each name cut to 200 bytes, the search text built from them stays bounded as well.
  EXPECT_LT(r->search_text.size(), 700u);

  // Nested odds are not odds: the row keeps "" rather than the nesting.
  m = row(1);
  // h holds arrays three deep, so the spf odds come out as empty text.
  m["h"] = ojson::array({ojson::array({ojson::array({"2.10"})})});
  r = api_to_sqlite_row(m);
  ASSERT_TRUE(r);
  EXPECT_EQ(parse_json_text(r->play_results)->at("spf").at("odds"), "");

  // Odd names are data: stored exactly.
  const std::string odd = "'; DROP TABLE matches; --" + std::string(1, '\0') + "../\u202E";
  r = api_to_sqlite_row(row(7, odd));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->home_team, odd);
}

// Row 101 is finished and written. Rows 102 and 103 have unusable ids, so they are skipped and
// reported in the log line. Row 104's sectionsNo999 is empty, so it counts as unplayed. no_score
// therefore counts three rows: the two bad ids and the unplayed one.
TEST_F(HostileResults, RowsWithoutAUsableIdAreSkippedAndCounted) {
  const std::string today = today_iso();
  std::vector<ojson> rows;
  for (long long id : {101LL, 102LL, 103LL}) {
    ojson m = row(id);
    // The rows are dated today, so the one-day update asks for them.
    m["matchDate"] = today + " 19:30:00";
    rows.push_back(m);
  }
  rows[1]["matchId"] = 1e300;
  rows[2]["matchId"] = -3;
  ojson unfinished = rows[0];
  unfinished["matchId"] = 104;
  unfinished["sectionsNo999"] = "";
  rows.push_back(unfinished);
  server.set_results(rows);

  UpdateResult r = run();
  EXPECT_EQ(r.fetched, 4);
  EXPECT_EQ(r.upserted, 1);
  EXPECT_EQ(r.no_score, 3);
  EXPECT_EQ(r.sqlite.count, 1);
  EXPECT_TRUE(logged("  其中 2 场有比分但编号、日期或主队名无效，已跳过"));
}

TEST_F(HostileResults, AFailedStatusOrAnUnreadableAnswerFailsTheUpdate) {
  server.set_results({row(1)});
  struct Case {
    const char* what;
    FakeFault fault;
    std::string message;
  };
  // Each fault answers the results request. A 500 with errorCode and errorMessage shows both in
  // the message; a JSON body with neither shows only the status. A body that isn't JSON names the
  // status in brackets, and nesting past 256 levels is refused even with status 200.
  const Case cases[] = {
      {"500 with an error body", FakeFault::answer({{"errorCode", "E500"}, {"errorMessage", "系统繁忙"}}, 500),
       "官网返回 HTTP 500（服务器内部错误）：E500 系统繁忙"},
      {"503 with a JSON body that says nothing", FakeFault::answer(ojson::object(), 503),
       "官网返回 HTTP 503（服务暂不可用）"},
      {"500 without a body", FakeFault::http_status(500), "返回内容不是 JSON (HTTP 500（服务器内部错误）)"},
      {"a 100,000-deep answer", FakeFault::raw(std::string(100000, '[') + std::string(100000, ']')),
       "返回的 JSON 嵌套超过 256 层，不予采用 (HTTP 200)"},
  };
  for (const Case& c : cases) {
    // Faults are cleared on each pass so that only this case's fault is queued. The db check below
    // then shows a failing update creates no file.
    server.clear_faults();
    server.push_fault(c.fault, FakeLotteryServer::RESULTS_PATH);
    try {
      run();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const HttpError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    EXPECT_FALSE(fs::exists(db())) << c.what;
  }
}
