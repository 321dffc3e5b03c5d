/*
 * Tests the browser fallback for the on-sale list. A missing driver gives no result, logs an error
 * and never touches the fake site. When chromium and chromedriver are installed, the site page is
 * loaded first and the API is then called from inside it with a Chrome user agent. The answer must
 * equal the fixture file, and one 3-second wait must be recorded.
 */
#include <gtest/gtest.h>

#include "feed_test_util.h"
#include "feeds/chrome_driver.h"
#include "support/log_capture.h"

using namespace corvane;
using namespace corvane::testing_feeds;

TEST(BrowserFallback, MissingDriverGivesNull) {
  FakeSite site;
  OnSaleClientOptions options = site.options();
  options.chromedriver_path = "/nonexistent/chromedriver";
  LotteryOnSaleClient client(options);
  LogCapture log("football_data_scraper");
  EXPECT_FALSE(client.fetch_via_browser("mix"));
  EXPECT_TRUE(log.contains("error 未安装浏览器驱动"));
  // Zero requests shows that the fallback gives up before contacting the site at all.
  EXPECT_EQ(site.server.request_count(), 0u);
}

TEST(BrowserFallback, RealChromiumFetchesFromInsideTheSitePage) {
  // Either program may go by several names, so the test is skipped only when none of them is
  // found.
  if (find_program({"chromedriver"}).empty() ||
      find_program({"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}).empty())
    GTEST_SKIP() << "chromium or chromedriver not installed";
  FakeSite site;
  LotteryOnSaleClient client(site.options());
  LogCapture log("football_data_scraper");
  auto answer = client.fetch_via_browser("ttg");
  ASSERT_TRUE(answer) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(*answer, FakeLotteryServer::onsale_fixture("ttg.json"));
  EXPECT_TRUE(log.contains("info 正在启动Chrome浏览器(headless模式)..."));
  // Exactly one recorded wait of 3.0 seconds is expected.
  EXPECT_EQ(site.recorded_waits(), std::vector<double>{3.0});

  auto requests = site.server.requests();
  ASSERT_GE(requests.size(), 2u);
  // The first request must be the site page, so the API call that follows comes from inside that
  // page.
  EXPECT_EQ(requests[0].path, FakeLotteryServer::SITE_PAGE_PATH);
  bool api_from_page = false;
  for (const auto& r : requests)
    if (r.target == std::string(FakeLotteryServer::ONSALE_PATH) + "?poolCode=ttg&channel=c") {
      api_from_page = true;
      EXPECT_NE(r.headers.at("User-Agent").find("Chrome/120.0.0.0"), std::string::npos);
    }
  EXPECT_TRUE(api_from_page);
  EXPECT_EQ(site.onsale_paths(), std::vector<std::string>{"base"});
}
