/*
 * Checks LotteryOnSaleClient against a FakeLotteryServer that FakeSite points the host settings
 * at. The options FakeSite hands out record each requested wait instead of sleeping, so back-off
 * delays can be compared as numbers. The cases follow one fetch from request target and headers,
 * through retries and the fallback path, to the parsed and sorted FeedMatch records. Other cases
 * cover the stop-sale notice, score-key parsing, and the dropping of unusable match objects. The
 * rest covers the time-window filter and the league cache, driven by an injected clock, plus the
 * parallel fetch of every play type and URL building.
 */
#include <gtest/gtest.h>

#include "feed_test_util.h"
#include "feeds/lottery_on_sale_client.h"
#include "support/log_capture.h"

using namespace corvane;
using namespace corvane::testing_feeds;
using namespace std::chrono_literals;

namespace {

// The target for play type "mix": the jc path with all five pool codes.
const char* MIX_TARGET = "/gateway/jc/football/getMatchCalculatorV1.qry?poolCode=had,hhad,crs,ttg,hafu&channel=c";

// Keeps the match_num of each record in order, so one comparison checks both membership and order.
std::vector<std::string> nums(const std::vector<FeedMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.match_num);
  return out;
}

}  // namespace

TEST(LotteryOnSaleClient, FetchesAndParsesTheMixedPool) {
  FakeSite site;
  LotteryOnSaleClient client(site.options());
  LogCapture log("football_data_scraper");
  auto answer = client.fetch_via_api("mix");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(log.contains("info 正在获取[混合过关]数据 (尝试 1/3)..."));
  EXPECT_TRUE(log.contains("info [混合过关]数据获取成功"));
  // The mix fixture carries no sale notice, so no status is set.
  EXPECT_FALSE(client.get_sale_status());

  auto requests = site.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, MIX_TARGET);
  // The Referer is the configured host plus "/", so it follows CORVANE_SITE_HOST like the URL
  // does.
  EXPECT_EQ(requests[0].headers["Referer"], site.server.base_url() + "/");
  EXPECT_EQ(requests[0].headers["Accept"], "application/json, text/plain, */*");
  EXPECT_NE(requests[0].headers["User-Agent"].find("Chrome/120.0.0.0"), std::string::npos);

  auto matches = client.parse_match_data(*answer);
  EXPECT_TRUE(log.contains("info 共解析 5 场比赛"));
  // Sorted by kick-off; the two matches at the same time keep the answer's order.
  EXPECT_EQ(nums(matches), (std::vector<std::string>{"周五001", "周五002", "周六001", "周六002", "周六003"}));

  const FeedMatch& first = matches[0];
  ojson j = first.to_json();
  EXPECT_EQ(j["match_datetime"], "2026-03-06 18:00:00");
  EXPECT_EQ(j["match_time"], "18:00");
  EXPECT_EQ(j["home_team"], "鹿岛鹿角");
  EXPECT_EQ(j["home_rank"], "[日职3]");
  EXPECT_EQ(j["league"], "日职");
  // No hadSingle/hhadSingle in the answer: single betting comes from poolList.
  EXPECT_EQ(j["single_had"], true);
  EXPECT_EQ(j["single_hhad"], false);
  EXPECT_EQ(j["had"].dump(), R"({"win":"1.85","draw":"3.30","lose":"3.70"})");
  // The goal line is stored inside hhad; the top-level check below ensures it is not also copied
  // onto the record.
  EXPECT_EQ(j["hhad"].dump(), R"({"win":"3.75","draw":"3.55","lose":"1.78","goal_line":"-1"})");
  EXPECT_EQ(j["ttg"].size(), 8u);
  EXPECT_EQ(j["ttg"]["7"], "30.00");
  EXPECT_EQ(j["crs"].size(), 28u);
  EXPECT_EQ(j["crs"]["1:0"], "13.00");
  EXPECT_EQ(j["hafu"].size(), 9u);
  EXPECT_EQ(j["hafu"].begin().key(), "胜-胜");
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // to_json writes keys in a fixed order, so dumps of records can be compared as strings.
  EXPECT_EQ(keys, (std::vector<std::string>{"match_num", "league", "match_date", "match_time", "match_datetime",
                                            "home_team", "away_team", "home_rank", "away_rank", "single_had",
                                            "single_hhad", "had", "hhad", "ttg", "crs", "hafu"}));
  EXPECT_FALSE(j.contains("goal_line"));

  // Pools not on sale ({} in the answer) are absent.
  EXPECT_FALSE(matches[1].has_pool("hafu"));
  EXPECT_FALSE(matches[2].to_json().contains("had"));
  EXPECT_TRUE(matches[2].single_hhad);
  EXPECT_FALSE(matches[4].to_json().contains("crs"));
  // from_json(to_json()) gives back the same JSON, which records read back from storage depend on.
  EXPECT_EQ(FeedMatch::from_json(j).to_json(), j);
}

// The faults are served one per request in order, and after them the server answers normally.
// paths is the expected order of base and fallback requests. waits holds the seconds handed to the
// recorded sleep.
struct RetryCase {
  const char* name;
  std::vector<FakeFault> faults;
  bool ok;
  std::vector<std::string> paths;
  std::vector<double> waits;
  const char* log_line;
};

// Up to three attempts; the last one goes to the fallback path. A retry waits 2 s after the first
// failure and 4 s after the second. A 429 also waits after the last attempt (2, 4, 6). A body that
// is not JSON stops at once with no wait.
TEST(LotteryOnSaleClient, RetriesWaitsAndGivesUp) {
  const RetryCase cases[] = {
      {"500 twice then the fallback answers",
       {FakeFault::http_status(500), FakeFault::http_status(500)},
       true,
       {"base", "base", "fallback"},
       {2, 4},
       "error API请求失败，状态码：500"},
      {"429 on every attempt waits after the last too",
       {FakeFault::http_status(429), FakeFault::http_status(429), FakeFault::http_status(429)},
       false,
       {"base", "base", "fallback"},
       {2, 4, 6},
       "warning 请求过于频繁，等待 6 秒后重试..."},
      {"non-JSON body gives up at once", {FakeFault::not_json()}, false, {"base"}, {}, "error API返回数据格式异常"},
      {"closed connections",
       {FakeFault::closed(), FakeFault::closed(), FakeFault::closed()},
       false,
       {"base", "base", "fallback"},
       {2, 4},
       "error 网络连接失败，请检查网络"},
      {"time-out then success", {FakeFault::slow(1500ms)}, true, {"base", "base"}, {2}, "warning 请求超时 (尝试 1/3)"},
      {"error answer with its message",
       {FakeFault::answer(
            {{"errorCode", "9999"}, {"errorMessage", "系统维护中"}, {"success", false}, {"value", nullptr}}),
        FakeFault::answer({{"errorCode", "9999"}, {"success", false}}),
        FakeFault::answer({{"errorCode", "9999"}, {"success", false}})},
       false,
       {"base", "base", "fallback"},
       {2, 4},
       "error API返回异常: 系统维护中"},
      {"code 0 with an empty value is a success",
       {FakeFault::answer({{"code", "0"}, {"value", ojson::object()}})},
       true,
       {"base"},
       {},
       "info [混合过关]数据获取成功"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSite site;
    for (const auto& f : c.faults) site.server.push_fault(f);
    // The 400 ms timeout makes the 1500 ms slow fault time out on the first attempt, so the second
    // attempt, after a 2 s wait, succeeds on the base path.
    LotteryOnSaleClient client(site.options(400ms));
    LogCapture log("football_data_scraper");
    auto answer = client.fetch_via_api("mix");
    EXPECT_EQ(answer.has_value(), c.ok);
    EXPECT_EQ(site.onsale_paths(), c.paths);
    EXPECT_EQ(site.recorded_waits(), c.waits);
    EXPECT_TRUE(log.contains(c.log_line));
  }
}

TEST(LotteryOnSaleClient, MessageFallsBackToUnknown) {
  FakeSite site;
  site.server.push_fault(FakeFault::answer({{"success", false}}));
  LotteryOnSaleClient client(site.options());
  LogCapture log("football_data_scraper");
  // With a limit of one attempt, that attempt is the last and so uses the fallback path. The
  // answer has no errorMessage, so the log shows "未知错误".
  EXPECT_FALSE(client.fetch_via_api("ttg", 1));
  EXPECT_TRUE(log.contains("error API返回异常: 未知错误"));
  EXPECT_EQ(site.pool_codes(), std::vector<std::string>{"ttg"});
  EXPECT_EQ(site.onsale_paths(), std::vector<std::string>{"fallback"});  // one attempt: it is the last
  EXPECT_TRUE(site.recorded_waits().empty());
}

TEST(LotteryOnSaleClient, StopSaleNoticeIsKeptAndStopsNothing) {
  FakeSite site;
  LotteryOnSaleClient client(site.options());
  LogCapture log("football_data_scraper");
  // The had fixture carries a stop-sale notice. It is stored and logged, but the matches are still
  // parsed.
  auto answer = client.fetch_via_api("had");
  ASSERT_TRUE(answer);
  EXPECT_EQ(client.get_sale_status(), "抱歉，本彩种已停止销售");
  EXPECT_TRUE(log.contains("info [胜平负/让球胜平负]竞彩销售状态: 抱歉，本彩种已停止销售"));
  EXPECT_EQ(client.parse_match_data(*answer).size(), 5u);
  // A later answer without a notice leaves it in place.
  ASSERT_TRUE(client.fetch_via_api("mix"));
  // A later answer without a notice does not clear the stored status.
  EXPECT_EQ(client.get_sale_status(), "抱歉，本彩种已停止销售");
}

TEST(LotteryOnSaleClient, ScoreKeysSkipEverythingButScores) {
  // The realistic crs object of the fixture: leading zeros, "other" outcomes, change flags, metadata.
  ojson crs = fixture_matches("mix.json")[0]["crs"];
  ASSERT_TRUE(crs.contains("s1sh"));
  // Only keys of the form s<number>s<number> become "home:away", and leading zeros are dropped:
  // "s05s02" gives "5:2". Outcomes such as "s1sh" and other metadata keys are skipped, leaving 28
  // scores.
  ojson scores = LotteryOnSaleClient::parse_score_odds(crs);
  EXPECT_EQ(scores.size(), 28u);
  for (const auto& [k, v] : scores.items()) {
    EXPECT_EQ(k.find('s'), std::string::npos) << k;
    EXPECT_NE(k.find(':'), std::string::npos) << k;
  }
  EXPECT_EQ(scores.begin().key(), "0:0");
  EXPECT_EQ(scores["5:2"], crs["s05s02"]);

  ojson odd = ojson::object();
  odd["s01s00"] = "7.50";
  odd["s-1sh"] = "60.00";
  odd["s00s00"] = "";
  odd["s1s2s3"] = "9.00";
  odd["sxs1"] = "9.00";
  odd["s2s"] = "9.00";
  odd["x1s0"] = "9.00";
  odd["s+3s-0"] = "11.00";
  // An empty value is dropped, and a key with three parts, a non-number or a missing part is
  // skipped. "s+3s-0" is read as 3:0.
  EXPECT_EQ(LotteryOnSaleClient::parse_score_odds(odd).dump(), R"({"1:0":"7.50","3:0":"11.00"})");
}

TEST(LotteryOnSaleClient, DropsMatchesWithoutTeamsAndReadsPartialPools) {
  auto base = fixture_matches("mix.json")[0];
  ojson no_home = base;
  no_home["homeTeamAbbName"] = "";
  ojson no_away = base;
  no_away.erase("awayTeamAbbName");
  ojson partial = base;
  partial["matchNumStr"] = "周五009";
  partial["hadSingle"] = "1";
  partial["ttg"].erase("s7");
  partial["had"].erase("d");
  partial.erase("matchTime");
  partial.erase("poolList");
  // The first two objects lack a team name and the third is a bare string; all three are dropped,
  // and the string logs a parse failure. partial is kept with whatever pools and fields it still
  // has.
  ojson answer = testing_feeds::answer_with("mix.json", {no_home, no_away, ojson("坏数据"), partial});

  LotteryOnSaleClient client;
  LogCapture log("football_data_scraper");
  auto matches = client.parse_match_data(answer);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_TRUE(log.contains("warning 解析单场比赛失败"));
  const FeedMatch& m = matches[0];
  EXPECT_EQ(m.match_num, "周五009");
  // With matchTime missing, match_time is empty and match_datetime is the date followed by a
  // single space. hadSingle "1" sets single_had. With poolList gone, single_hhad stays false.
  EXPECT_EQ(m.match_time, "");
  EXPECT_EQ(m.match_datetime, "2026-03-06 ");
  EXPECT_TRUE(m.single_had);
  EXPECT_FALSE(m.single_hhad);
  EXPECT_EQ(m.ttg.size(), 7u);
  EXPECT_FALSE(m.ttg.contains("7"));
  // A missing had key is still present in the record as an empty string, while a missing ttg key
  // is absent.
  EXPECT_EQ(m.had["draw"], "");

  LogCapture empty_log("football_data_scraper");
  ojson empty = FakeLotteryServer::onsale_fixture("mix.json");
  empty["value"]["matchInfoList"] = ojson::array();
  EXPECT_TRUE(client.parse_match_data(empty).empty());
  EXPECT_TRUE(empty_log.contains("warning 未找到比赛数据"));
}

TEST(LotteryOnSaleClient, TimeWindowFromElevenOClock) {
  OnSaleClientOptions options;
  options.now = [] {
    using namespace std::chrono;
    // The clock stands at 09:00, before 11:00, so the window starts at 11:00 the same day.
    return local_days{year{2026} / 3 / 6} + hours{9};
  };
  LotteryOnSaleClient client(options);
  // 24 hours from 2026-03-06 11:00 gives a deadline of 2026-03-07 11:00.
  EXPECT_EQ(format_local_seconds(client.time_range_deadline(24)), "2026-03-07 11:00:00");
  auto match = [](std::string num, std::string when) {
    FeedMatch m;
    m.match_num = std::move(num);
    m.home_team = "甲";
    m.away_team = "乙";
    m.match_datetime = std::move(when);
    return m;
  };
  std::vector<FeedMatch> input = {
      match("a", "2026-03-07 11:00:00"), match("b", "2026-03-07 11:00:01"), match("c", ""),
      match("d", "2026-03-07 "),         match("", "2026-03-06 09:30:00"),  match("f", "2026-03-09 20:00:00")};
  LogCapture log("football_data_scraper");
  auto kept = client.filter_matches_by_time(input, 24);
  // a, exactly at the deadline, is kept, while b, one second later, is dropped. c (no time) and d
  // (unparsable) are kept with a warning. The unnumbered match from the morning before the start
  // is kept, and f, days later, is dropped: 6 become 4.
  EXPECT_EQ(nums(kept), (std::vector<std::string>{"a", "c", "d", ""}));
  EXPECT_TRUE(log.contains("info 时间范围计算：起始点 2026-03-06 11:00 + 24小时 = 截止时间 2026-03-07 11:00"));
  EXPECT_TRUE(log.contains("info 过滤掉超时比赛 b: 甲 vs 乙 (2026-03-07 11:00:01)"));
  EXPECT_TRUE(log.contains("warning 比赛 c 没有时间信息，保留"));
  EXPECT_TRUE(log.contains("warning 无法解析比赛时间 d: 2026-03-07 , 错误:"));
  EXPECT_TRUE(log.contains("info 时间范围过滤：原始6场，过滤后4场"));

  LogCapture quiet("football_data_scraper");
  // With 72 hours every input match is kept and nothing is logged.
  EXPECT_EQ(client.filter_matches_by_time(input, 72).size(), input.size());
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(LotteryOnSaleClient, LeagueListIsCachedTenMinutes) {
  FakeSite site;
  auto clock = std::make_shared<std::chrono::local_seconds>(std::chrono::local_days{std::chrono::year{2026} / 3 / 6} +
                                                            std::chrono::hours{12});
  OnSaleClientOptions options = site.options();
  options.now = [clock] { return *clock; };
  LotteryOnSaleClient client(options);
  // The list is sorted by code point, not by any Chinese collation.
  const std::vector<std::string> expected = {"德乙", "意甲", "日职", "英超", "西甲"};  // by code point
  EXPECT_EQ(client.get_available_leagues("mix"), expected);
  *clock += std::chrono::minutes(9);
  // Nine minutes later the cached list is served with no new request.
  EXPECT_EQ(client.get_available_leagues("mix"), expected);
  EXPECT_EQ(site.server.request_count(), 1u);
  // Passing true forces a request even though the cache is fresh.
  EXPECT_EQ(client.get_available_leagues("mix", true), expected);
  *clock += std::chrono::minutes(10);
  // A failed refresh gives an empty list and keeps the cache.
  site.server.push_fault(FakeFault::not_json());
  // At 19 minutes the cache is past ten minutes, so a request is made. Its body is not JSON, so
  // that call returns an empty list.
  EXPECT_TRUE(client.get_available_leagues("mix").empty());
  EXPECT_EQ(site.server.request_count(), 3u);
  EXPECT_EQ(client.get_available_leagues("mix"), expected);
  // The failed refresh did not renew the cache time, so the next call requests again and gets the
  // list.
  EXPECT_EQ(site.server.request_count(), 4u);
}

TEST(LotteryOnSaleClient, FiveWorkersFetchAllPlayTypes) {
  FakeSite site;
  site.server.set_onsale("hafu", testing_feeds::answer_with("hafu.json", {}));
  LotteryOnSaleClient client(site.options());
  // One request per play type, made by five workers.
  auto all = client.fetch_all_play_types();
  std::set<std::string> got;
  for (const auto& [key, list] : all) {
    got.insert(key);
    EXPECT_EQ(list.size(), 5u) << key;
  }
  // hafu answered with no matches, so it has no key in the result.
  EXPECT_EQ(got, (std::set<std::string>{"had", "crs", "ttg", "mix"}));  // hafu had nothing on sale
  auto codes = site.pool_codes();
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()),
            (std::set<std::string>{"had,hhad", "crs", "ttg", "hafu", "had,hhad,crs,ttg,hafu"}));

  FeedMatch pick;
  pick.match_num = "周六002";
  FeedMatch unnumbered;
  // Only records whose match_num matches a requested one are kept. The unnumbered record selects
  // nothing, and hafu is again left out.
  auto some = client.fetch_all_play_types_for_matches({pick, unnumbered});
  ASSERT_EQ(some.size(), 4u);
  for (const auto& [key, list] : some) EXPECT_EQ(nums(list), std::vector<std::string>{"周六002"}) << key;
}

TEST(LotteryOnSaleClient, UrlsFollowTheHostSetting) {
  FakeSite site;
  LotteryOnSaleClient client;
  // With no arguments the URL is the mixed target on the configured host.
  EXPECT_EQ(client.build_api_url(), site.server.base_url() + MIX_TARGET);
  // An unknown play type falls back to the five mixed pool codes. The second argument switches to
  // the uniform fallback path.
  EXPECT_EQ(client.build_api_url("nonsense", true),
            site.server.base_url() +
                "/gateway/uniform/football/getMatchCalculatorV1.qry?poolCode=had,hhad,crs,ttg,hafu&channel=c");
  EXPECT_EQ(client.build_api_url("had"),
            site.server.base_url() + "/gateway/jc/football/getMatchCalculatorV1.qry?poolCode=had,hhad&channel=c");
}
