#pragma once
// Shared set-up of the feed tests: a fake lottery server that the program's host
// settings point at, and client options that record waits instead of sleeping.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feeds/lottery_on_sale_client.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

namespace corvane::testing_feeds {

struct FakeSite {
  FakeLotteryServer server;
  ScopedEnv api{"CORVANE_API_HOST", server.base_url()};
  ScopedEnv site{"CORVANE_SITE_HOST", server.base_url()};
  std::shared_ptr<std::mutex> waits_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<double>> waits = std::make_shared<std::vector<double>>();

  OnSaleClientOptions options(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const {
    OnSaleClientOptions o;
    o.request_timeout = timeout;
    auto m = waits_mutex;
    auto w = waits;
    o.sleep = [m, w](double s) {
      std::lock_guard lock(*m);
      w->push_back(s);
    };
    return o;
  }
  std::vector<double> recorded_waits() const {
    std::lock_guard lock(*waits_mutex);
    return *waits;
  }
  // Paths of the on-sale requests in order ("base" / "fallback").
  std::vector<std::string> onsale_paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r.path == FakeLotteryServer::ONSALE_PATH) out.push_back("base");
      if (r.path == FakeLotteryServer::ONSALE_FALLBACK_PATH) out.push_back("fallback");
    }
    return out;
  }
  // poolCode values of the on-sale requests in order.
  std::vector<std::string> pool_codes() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.params.count("poolCode")) out.push_back(r.params.at("poolCode"));
    return out;
  }
};

// A fixture answer whose matches are replaced by `matches`, all in one day group.
inline ojson answer_with(const std::string& fixture, const std::vector<ojson>& matches) {
  ojson answer = FakeLotteryServer::onsale_fixture(fixture);
  ojson group = answer["value"]["matchInfoList"][0];
  group["matchCount"] = matches.size();
  group["subMatchList"] = matches;
  answer["value"]["matchInfoList"] = ojson::array({group});
  answer["value"]["totalCount"] = matches.size();
  return answer;
}

// Every match object of a fixture answer, in answer order.
inline std::vector<ojson> fixture_matches(const std::string& fixture) {
  std::vector<ojson> out;
  const ojson answer = FakeLotteryServer::onsale_fixture(fixture);
  for (const auto& group : answer["value"]["matchInfoList"])
    for (const auto& m : group["subMatchList"]) out.push_back(m);
  return out;
}

}  // namespace corvane::testing_feeds
