#include <optional>

#include <gtest/gtest.h>

#include "base/http_client.h"
#include "feed_test_util.h"
#include "feeds/jczq_mix_matches.h"
#include "feeds/jczq_mix_matches_detail.h"
#include "support/log_capture.h"

using namespace corvane;
using namespace corvane::testing_feeds;

namespace {

const std::string MIX = FakeLotteryServer::MIX_POOLS;

class JczqMixMatches : public ::testing::Test {
 protected:
  void SetUp() override { jc_cache() = JcCache{}; }
  void TearDown() override { jc_cache() = JcCache{}; }

  // n match objects numbered 周日001..., the first `with_crs` keep their correct-score pool.
  static std::vector<ojson> numbered(int n, int with_crs) {
    auto base = fixture_matches("mix.json")[0];
    std::vector<ojson> out;
    for (int i = 0; i < n; ++i) {
      ojson m = base;
      m["matchNumStr"] = fmt::format("周日{:03d}", i + 1);
      if (i >= with_crs) m["crs"] = ojson::object();
      out.push_back(m);
    }
    return out;
  }

  FakeSite site;
};

}  // namespace

TEST_F(JczqMixMatches, ThirdOfRecordsWithScoresNeedsNoFill) {
  site.server.set_onsale(MIX, answer_with("mix.json", numbered(9, 3)));
  LogCapture log("ctzc_jc_odds_bridge");
  auto matches = fetch_jczq_mix_matches(true, site.options());
  EXPECT_EQ(matches.size(), 9u);
  EXPECT_EQ(site.pool_codes(), std::vector<std::string>{MIX});
  EXPECT_TRUE(log.contains("info 传统足彩对照竞彩足球: 取得 9 场混合过关在售"));
}

TEST_F(JczqMixMatches, FewScoresFillFromTheFourSinglePools) {
  // The five fixture matches plus four others; only two carry correct scores.
  auto fixture = fixture_matches("mix.json");
  std::vector<ojson> mix = fixture;
  for (size_t i = 2; i < mix.size(); ++i) mix[i]["crs"] = ojson::object();
  mix[0]["hafu"] = ojson::object();
  for (auto& extra : numbered(4, 0)) mix.push_back(extra);
  site.server.set_onsale(MIX, answer_with("mix.json", mix));
  // The single crs pool offers other odds for a match that already has its own.
  auto crs_answer = FakeLotteryServer::onsale_fixture("crs.json");
  crs_answer["value"]["matchInfoList"][0]["subMatchList"][0]["crs"]["s01s00"] = "99.00";
  site.server.set_onsale("crs", crs_answer);

  auto matches = fetch_jczq_mix_matches(true, site.options());
  EXPECT_EQ(site.pool_codes(), (std::vector<std::string>{MIX, "had,hhad", "crs", "ttg", "hafu"}));
  ASSERT_EQ(matches.size(), 9u);
  std::map<std::string, const FeedMatch*> by_num;
  for (const auto& m : matches) by_num[m.match_num] = &m;
  EXPECT_EQ(by_num["周五001"]->crs["1:0"], "13.00");  // kept its own
  EXPECT_TRUE(by_num["周五001"]->has_pool("hafu"));   // filled
  EXPECT_TRUE(by_num["周六001"]->has_pool("crs"));
  EXPECT_TRUE(by_num["周六002"]->has_pool("crs"));
  EXPECT_FALSE(by_num["周六003"]->has_pool("crs"));  // not offered anywhere
  EXPECT_FALSE(by_num["周六001"]->has_pool("had"));  // not offered anywhere
  EXPECT_FALSE(by_num["周日001"]->has_pool("crs"));  // no single-pool record
  EXPECT_EQ(by_num["周六002"]->crs, LotteryOnSaleClient::parse_score_odds(fixture[3]["crs"]));
}

TEST_F(JczqMixMatches, EmptyMixedPoolFallsBackToWinDrawLoss) {
  site.server.set_onsale(MIX, answer_with("mix.json", {}));
  auto matches = fetch_jczq_mix_matches(true, site.options());
  ASSERT_EQ(matches.size(), 5u);
  // had gave no scores: all four single pools follow.
  EXPECT_EQ(site.pool_codes(), (std::vector<std::string>{MIX, "had,hhad", "had,hhad", "crs", "ttg", "hafu"}));
  EXPECT_TRUE(matches[0].has_pool("had"));
  EXPECT_TRUE(matches[0].has_pool("crs"));
  EXPECT_TRUE(matches[0].has_pool("ttg"));
}

TEST_F(JczqMixMatches, CacheIsReusedOnlyWhenNotForcedWithin180Seconds) {
  auto first = fetch_jczq_mix_matches(false, site.options());
  ASSERT_EQ(first.size(), 5u);
  auto second = fetch_jczq_mix_matches(false, site.options());
  EXPECT_EQ(site.server.request_count(), 1u);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0].to_json(), first[0].to_json());

  fetch_jczq_mix_matches(true, site.options());
  EXPECT_EQ(site.server.request_count(), 2u);

  jc_cache().ts -= 180.0;  // the last fetch is now 180 s old
  fetch_jczq_mix_matches(false, site.options());
  EXPECT_EQ(site.server.request_count(), 3u);
}

TEST_F(JczqMixMatches, EmptyResultIsStoredButNeverServed) {
  site.server.clear_onsale();  // nothing on sale anywhere
  EXPECT_TRUE(fetch_jczq_mix_matches(false, site.options()).empty());
  EXPECT_GT(jc_cache().ts, 0.0);
  size_t after_first = site.server.request_count();
  EXPECT_EQ(after_first, 2u);  // mix, then had
  fetch_jczq_mix_matches(false, site.options());
  EXPECT_EQ(site.server.request_count(), 2 * after_first);
}

TEST(MergePools, OnlyMissingPoolsFromRecordsWithANumber) {
  auto make = [](std::string num, ojson crs) {
    FeedMatch m;
    m.match_num = std::move(num);
    m.crs = std::move(crs);
    return m;
  };
  std::vector<FeedMatch> base = {make("1", ojson()), make("2", {{"1:0", "6.00"}}), make("", ojson()),
                                 make("3", ojson::object())};
  std::vector<FeedMatch> extra = {make("1", {{"0:0", "9.00"}}), make("2", {{"0:0", "9.00"}}),
                                  make("", {{"0:0", "9.00"}}), make("3", {{"2:2", "8.00"}}),
                                  make("3", {{"2:2", "7.50"}})};
  merge_pools(base, extra, {"crs", "had"});
  EXPECT_EQ(base[0].crs.dump(), R"({"0:0":"9.00"})");
  EXPECT_EQ(base[1].crs.dump(), R"({"1:0":"6.00"})");
  EXPECT_TRUE(base[2].crs.is_null());
  EXPECT_EQ(base[3].crs.dump(), R"({"2:2":"7.50"})");  // the later record with the number wins
  EXPECT_TRUE(base[0].had.is_null());
}

TEST_F(JczqMixMatches, AFetchThatGivesNothingSaysWhy) {
  struct Case {
    const char* what;
    std::optional<FakeFault> fault;  // every request; none: the host below
    int requests;                    // that the two pools make with it
    std::string host;                // empty: the fake server
    std::string cause;
  };
  const std::string port = site.server.base_url().substr(site.server.base_url().rfind(':') + 1);
  const Case cases[] = {
      {"a body over the limit", FakeFault::stream(HTTP_MAX_BODY_BYTES + (1u << 20)), 6, "",
       "返回内容超过 16 MiB 上限，已拒收"},
      {"HTTP 503", FakeFault::http_status(503), 6, "", "官网返回 HTTP 503（服务暂不可用）"},
      {"an HTML page", FakeFault::not_json(), 2, "", "返回内容不是 JSON"},
      {"nobody listening", std::nullopt, 0, "http://127.0.0.1:1",
       "网络连接失败: 无法连接到服务器（连接被拒绝或不可达）"},
      {"TLS to a plain server", std::nullopt, 0, "https://127.0.0.1:" + port, "网络连接失败: TLS 握手失败"},
  };
  for (const Case& c : cases) {
    jc_cache() = JcCache{};
    std::optional<ScopedEnv> host;
    if (!c.host.empty()) host.emplace("CORVANE_API_HOST", c.host);
    // Three tries of the mixed pool and three of the win/draw/loss pool; a body that is no JSON is not tried again.
    if (c.fault) site.server.push_fault(*c.fault, "", c.requests);
    EXPECT_TRUE(fetch_jczq_mix_matches(true, site.options()).empty()) << c.what;
    EXPECT_NE(jczq_fetch_problem().find(c.cause), std::string::npos) << c.what << ": " << jczq_fetch_problem();
  }
  // A fetch that gives matches clears it.
  site.server.set_onsale(MIX, answer_with("mix.json", numbered(3, 3)));
  EXPECT_FALSE(fetch_jczq_mix_matches(true, site.options()).empty());
  EXPECT_EQ(jczq_fetch_problem(), "");
}
