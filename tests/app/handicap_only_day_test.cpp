// A day on which the strong favourites are sold on the handicap pool only (their
// `had` is {} in the on-sale answer): the real corvane run must not put them on
// a win/draw/loss ticket, which could not be bought.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "lambda/match_filters.h"
#include "lambda/match_row.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path FIXTURES = fs::path(CORVANE_FIXTURES_DIR);

// The ticket block of `text` that starts at the line beginning with `marker`,
// up to the next empty line.
std::string block(const std::string& text, const std::string& marker) {
  size_t at = text.find("\n" + marker);
  if (at == std::string::npos) return "";
  size_t end = text.find("\n\n", at + 1);
  return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

}  // namespace

TEST(HandicapOnlyDay, WinDrawLossTicketsLeaveTheHandicapOnlyMatchesOut) {
  TempDir root;
  FakeLotteryServer server{false};
  server.set_onsale(FakeLotteryServer::MIX_POOLS, must_read_json(FIXTURES / "day_handicap_only" / "mix.json"));
  fs::copy_file(FIXTURES / "day" / "graph_db_data.json", root.path() / "graph_db_data.json");
  ProcessResult r = run_process(bin_path("corvane"), {"--cli"},
                                {{"CORVANE_ROOT", root.path().string()},
                                 {"CORVANE_RESOURCES", (root.path() / "resources").string()},
                                 {"CORVANE_API_HOST", server.base_url()},
                                 {"CORVANE_SITE_HOST", server.base_url()}});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  ojson archive =
      must_read_json(root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json"));
  const ojson& rows = archive["rows"];
  ASSERT_EQ(rows.size(), 7u);

  const std::vector<std::string> handicap_only = {"周六102", "周六104", "周六106"};
  for (const auto& j : rows) {
    MatchRow row = MatchRow::from_json(j);
    ASSERT_TRUE(row.usable()) << row.match_num << " " << row.error;
    const bool hhad_only = std::find(handicap_only.begin(), handicap_only.end(), row.match_num) != handicap_only.end();
    EXPECT_EQ(had_on_sale(row), !hhad_only) << row.match_num;
    if (hhad_only) {
      EXPECT_EQ(j["had"], ojson::object()) << row.match_num;
    }
  }

  const std::string had = archive["tickets"]["had"];
  const std::string draw = archive["tickets"]["draw"];
  const std::string deep = archive["tickets"]["deep_hc"];
  // The on-sale favourites make a win/draw/loss ticket of their own.
  EXPECT_NE(had.find("[票1]  胜平负"), std::string::npos) << had;
  const std::string draw_ticket = block(draw, "[票1]  胜平负");
  EXPECT_FALSE(draw_ticket.empty()) << draw;
  for (const auto& num : handicap_only) {
    EXPECT_EQ(had.find(num), std::string::npos) << num << "\n" << had;
    EXPECT_EQ(draw_ticket.find(num), std::string::npos) << num << "\n" << draw_ticket;
    EXPECT_NE(deep.find(num), std::string::npos) << num;  // the handicap pool still reads them
  }
  EXPECT_NE(draw_ticket.find("周六107"), std::string::npos) << draw_ticket;
}
