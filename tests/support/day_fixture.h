#pragma once
// The fixture day (tests/fixtures/day) moved into the last three days, so that
// the results window of an update (today - N .. today) covers it whatever the
// date of the run, and finished results for its matches.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "support/fake_lottery_server.h"
#include "support/read_files.h"

namespace corvane {

inline const std::filesystem::path DAY_DIR = std::filesystem::path(CORVANE_FIXTURES_DIR) / "day";

inline ojson shifted_fixture(const std::string& name) {
  std::string text = must_read_text(DAY_DIR / name);
  const std::string today = today_iso();
  text = replace_all(text, "2026-12-19", *add_days(today, -3));
  text = replace_all(text, "2026-12-20", *add_days(today, -2));
  text = replace_all(text, "2026-12-21", *add_days(today, -1));
  return ojson::parse(text);
}

// Results of the first twelve matches of the fixture day (by number; the
// numberless one by its teams), with the given full-time scores.
inline void add_day_results(FakeLotteryServer& server, const std::vector<std::string>& scores) {
  ojson mix = shifted_fixture("mix.json");
  size_t k = 0;
  for (const auto& group : mix["value"]["matchInfoList"])
    for (const auto& m : group["subMatchList"]) {
      if (k >= scores.size() || m["awayTeamAbbName"] == "") continue;
      server.add_result(FakeLotteryServer::result_row(m["matchId"].get<long long>(), m["matchDate"], m["matchNumStr"],
                                                      m["leagueAbbName"], m["homeTeamAbbName"], m["awayTeamAbbName"],
                                                      scores[k], "", ""));
      ++k;
    }
}

// The shifted fixture day as the on-sale answers of every pool code the client asks.
inline void serve_shifted_day(FakeLotteryServer& server) {
  server.set_onsale(FakeLotteryServer::MIX_POOLS, shifted_fixture("mix.json"));
  server.set_onsale("had,hhad", shifted_fixture("had.json"));
  server.set_onsale("crs", shifted_fixture("crs.json"));
  server.set_onsale("ttg", shifted_fixture("ttg.json"));
  server.set_onsale("hafu", shifted_fixture("hafu.json"));
}

inline const std::vector<std::string> DAY_SCORES = {"2:1", "1:1", "0:2", "3:1", "1:0", "2:2",
                                                    "0:0", "1:2", "2:0", "1:1", "3:0", "0:1"};

}  // namespace corvane
