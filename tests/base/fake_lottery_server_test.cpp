/*
 * Checks the fake results server by querying it the way a client would. results_page builds a GET
 * with a date range, page size and page number, and ids collects matchId from each row of
 * value.matchResult, in the server's order. One test replaces the default rows with five of its
 * own and checks date filtering and paging. The other queues a fault for one path and shows it is
 * spent request by request while other paths answer normally.
 */
#include <gtest/gtest.h>

#include "base/http_client.h"
#include "support/fake_lottery_server.h"

using namespace corvane;

namespace {

// Only the two dates, the size and the page vary. The other keys are sent with the same values on
// every call, so each call is one request to RESULTS_PATH.
ojson results_page(const FakeLotteryServer& server, const std::string& begin, const std::string& end, int size,
                   int page) {
  HttpRequest req;
  req.url = server.base_url() + FakeLotteryServer::RESULTS_PATH;
  req.query = {{"matchBeginDate", begin},
               {"matchEndDate", end},
               {"pageSize", std::to_string(size)},
               {"pageNo", std::to_string(page)},
               {"isFix", "0"},
               {"matchPage", "1"},
               {"pcOrWap", "1"}};
  return http_get_json(req);
}

// Rows keep the server's order, so the comparisons below also check ordering.
std::vector<long long> ids(const ojson& answer) {
  std::vector<long long> out;
  for (const auto& row : answer["value"]["matchResult"]) out.push_back(row["matchId"].get<long long>());
  return out;
}

}  // namespace

TEST(FakeLotteryServer, ResultsArePagedWithinTheDateRange) {
  FakeLotteryServer server;
  EXPECT_EQ(ids(results_page(server, "2026-03-05", "2026-03-05", 50, 1)),
            (std::vector<long long>{2041990, 2041991, 2041992, 2041993}));

  // After clearing, only the rows added below exist. Rows 100 to 103 fall inside the range queried
  // next, and row 104 lies after its end date, so it must never come back.
  server.set_results({});
  for (int i = 0; i < 5; ++i)
    server.add_result(FakeLotteryServer::result_row(100 + i, i < 4 ? "2026-03-01" : "2026-03-09",
                                                    "周日00" + std::to_string(i), "英超", "主" + std::to_string(i),
                                                    "客", "2:1", "1:1", "-1"));
  // With a page size of 3, the four matching rows split into 3 on page 1, 1 on page 2 and none on
  // page 3.
  ojson first = results_page(server, "2026-03-01", "2026-03-07", 3, 1);
  EXPECT_EQ(first["success"], true);
  EXPECT_EQ(first["errorCode"], "0");
  EXPECT_EQ(ids(first), (std::vector<long long>{100, 101, 102}));
  EXPECT_EQ(ids(results_page(server, "2026-03-01", "2026-03-07", 3, 2)), (std::vector<long long>{103}));
  EXPECT_TRUE(ids(results_page(server, "2026-03-01", "2026-03-07", 3, 3)).empty());
  const ojson row = first["value"]["matchResult"][0];
  EXPECT_EQ(row["sectionsNo999"], "2:1");
  EXPECT_EQ(row["sectionsNo1"], "1:1");
  EXPECT_EQ(row["goalLine"], "-1");
  // winFlag is not among result_row's arguments, so the server fills it in; the test expects H for
  // this row's full-time score of 2:1.
  EXPECT_EQ(row["winFlag"], "H");
  // Four requests in all: the query made before set_results plus the three pages after it.
  // Replacing the rows does not reset the count.
  EXPECT_EQ(server.request_count(FakeLotteryServer::RESULTS_PATH), 4u);
}

TEST(FakeLotteryServer, FaultsApplyToTheirPathInOrder) {
  FakeLotteryServer server;
  // This fault answers the next 2 requests to RESULTS_PATH with an error code in a normal-looking
  // body.
  server.push_fault(FakeFault::answer({{"errorCode", "P0001"}, {"errorMessage", "访问过于频繁"}}),
                    FakeLotteryServer::RESULTS_PATH, 2);
  HttpRequest onsale;
  onsale.url = server.base_url() + FakeLotteryServer::ONSALE_PATH + "?poolCode=crs&channel=c";
  EXPECT_EQ(http_get_json(onsale)["errorCode"], "0");  // another path: untouched
  EXPECT_EQ(results_page(server, "2026-03-05", "2026-03-05", 50, 1)["errorCode"], "P0001");
  EXPECT_EQ(results_page(server, "2026-03-05", "2026-03-05", 50, 1)["errorCode"], "P0001");
  // The two uses of the fault are spent, so the third call gets the normal answer.
  EXPECT_EQ(results_page(server, "2026-03-05", "2026-03-05", 50, 1)["errorCode"], "0");

  HttpRequest page;
  // The site page serves HTML, so it is fetched with http_get rather than http_get_json.
  page.url = server.base_url() + FakeLotteryServer::SITE_PAGE_PATH;
  HttpResponse html = http_get(page);
  EXPECT_EQ(html.status, 200);
  EXPECT_NE(html.body.find("class=\"match-container\""), std::string::npos);
}
