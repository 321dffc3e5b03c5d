// On-sale answers that are valid JSON but hostile: nesting, values of the wrong
// type where names and odds belong, names of any length or content.
#include <gtest/gtest.h>

#include "base/text.h"
#include "feed_test_util.h"
#include "feeds/lottery_on_sale_client.h"
#include "support/log_capture.h"

using namespace corvane;
using namespace corvane::testing_feeds;

namespace {

std::string deep(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A value `depth` arrays deep that still passes the reader's nesting limit.
ojson nested(size_t depth) {
  ojson v = "x";
  for (size_t i = 0; i < depth; ++i) v = ojson::array({std::move(v)});
  return v;
}

}  // namespace

TEST(HostileOnsaleAnswer, TooDeepAnswerIsRefusedWithoutACrash) {
  FakeSite site;
  LogCapture log("football_data_scraper");
  site.server.push_fault(FakeFault::raw(R"({"errorCode":"0","value":{"matchInfoList":)" + deep(100000) + "}}"));
  LotteryOnSaleClient client(site.options());
  EXPECT_FALSE(client.fetch_via_api("mix"));
  EXPECT_TRUE(log.contains("error API返回数据嵌套超过 256 层，不予采用"));
  EXPECT_TRUE(log.contains("error API返回数据格式异常"));
}

TEST(HostileOnsaleAnswer, NamesAndOddsMustBeScalars) {
  FeedMatch base = LotteryOnSaleClient().parse_match_data(answer_with("mix.json", {fixture_matches("mix.json")[0]}))[0];
  const ojson good = fixture_matches("mix.json")[0];
  LogCapture log("football_data_scraper");

  // An object or a list where a team name belongs: that match is not given.
  for (const char* key : {"homeTeamAbbName", "awayTeamAbbName"}) {
    for (const ojson& bad : {ojson::object({{"name", "阿森纳"}}), ojson::array({"阿森纳"}), nested(200)}) {
      ojson m = good;
      m[key] = bad;
      EXPECT_EQ(LotteryOnSaleClient().parse_match_data(answer_with("mix.json", {m, good})).size(), 1u)
          << key << " " << bad.dump().substr(0, 40);
    }
  }
  EXPECT_TRUE(log.contains("warning 跳过比赛 " + base.match_num + ": homeTeamAbbName 不是文字"));

  // Nested values where odds or other texts belong read as not given; the match stays.
  ojson m = good;
  m["had"]["h"] = nested(200);
  m["hhad"]["goalLine"] = ojson::object({{"x", nested(100)}});
  m["ttg"]["s3"] = ojson::array({1, 2});
  m["crs"]["s01s00"] = nested(50);
  m["hafu"]["hh"] = nested(10);
  m["leagueAbbName"] = nested(30);
  m["homeRank"] = ojson::object();
  auto parsed = LotteryOnSaleClient().parse_match_data(answer_with("mix.json", {m}));
  ASSERT_EQ(parsed.size(), 1u);
  const FeedMatch& f = parsed[0];
  EXPECT_EQ(f.home_team, base.home_team);
  EXPECT_EQ(f.had.at("win"), "");
  EXPECT_EQ(f.had.at("draw"), base.had.at("draw"));
  EXPECT_EQ(f.hhad.at("goal_line"), "");
  EXPECT_EQ(f.ttg.at("3"), "");
  EXPECT_FALSE(f.crs.contains("1:0"));
  EXPECT_EQ(f.crs.size(), base.crs.size() - 1);
  EXPECT_EQ(f.hafu.at("胜-胜"), "");
  EXPECT_EQ(f.league, "");
  EXPECT_EQ(f.home_rank, "");
  // Nothing deeper than one level reaches the record that is archived.
  EXPECT_LT(f.to_json().dump().size(), base.to_json().dump().size() + 64);
}

TEST(HostileOnsaleAnswer, LongNamesAreCutAndOddNamesKeptExactly) {
  const ojson good = fixture_matches("mix.json")[0];
  std::string long_name;
  for (int i = 0; i < 34000; ++i) long_name += "曼城";  // about 200 KB
  ojson m = good;
  m["homeTeamAbbName"] = long_name;
  m["leagueAbbName"] = std::string(100000, 'L');
  m["matchNumStr"] = std::string(100000, '9');
  auto parsed = LotteryOnSaleClient().parse_match_data(answer_with("mix.json", {m}));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].home_team.size(), 198u);
  EXPECT_TRUE(long_name.starts_with(parsed[0].home_team));
  EXPECT_EQ(codepoint_count(parsed[0].home_team), 66u);
  EXPECT_EQ(parsed[0].league, std::string(200, 'L'));
  EXPECT_EQ(parsed[0].match_num, std::string(200, '9'));

  // Quotes, SQL, paths, NUL, right-to-left marks: data, kept byte for byte.
  const std::string odd[] = {"O'Brien \"FC\"",       "'; DROP TABLE matches; --", "../../etc/passwd",
                             std::string("A\0B", 3), "\u202Eلندن\u202C",          "曼联\t\n"};
  for (const std::string& name : odd) {
    ojson o = good;
    o["homeTeamAbbName"] = name;
    o["awayTeamAbbName"] = name;
    auto got = LotteryOnSaleClient().parse_match_data(answer_with("mix.json", {o}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].home_team, name);
    EXPECT_EQ(FeedMatch::from_json(got[0].to_json()).away_team, name);
  }
}
