// The day's run end to end: the real corvane executable against the fake
// lottery server, with a small graph of past matches in a temporary ROOT.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "lambda/match_row.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path DAY_DIR = fs::path(CORVANE_FIXTURES_DIR) / "day";

ojson fixture(const std::string& name) { return must_read_json(DAY_DIR / name); }

struct DayWorld {
  TempDir root;
  FakeLotteryServer server{false};

  DayWorld() {
    server.set_onsale(FakeLotteryServer::MIX_POOLS, fixture("mix.json"));
    server.set_onsale("had,hhad", fixture("had.json"));
    server.set_onsale("crs", fixture("crs.json"));
    server.set_onsale("ttg", fixture("ttg.json"));
    server.set_onsale("hafu", fixture("hafu.json"));
    fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  }
  std::map<std::string, std::string> env() const {
    return {{"CORVANE_ROOT", root.path().string()},
            {"CORVANE_RESOURCES", (root.path() / "resources").string()},
            {"CORVANE_API_HOST", server.base_url()},
            {"CORVANE_SITE_HOST", server.base_url()}};
  }
  ProcessResult run(const std::vector<std::string>& args) const {
    return run_process(bin_path("corvane"), args, env());
  }
  fs::path archive(const std::string& ext) const {
    return root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ext);
  }
};

const ojson* row_by_home(const ojson& rows, const std::string& home) {
  for (const auto& r : rows)
    if (r["home"] == home) return &r;
  return nullptr;
}

}  // namespace

TEST(CliRun, AnalysesTheDayArchivesItAndPrintsEveryReport) {
  DayWorld w;
  std::string graph_before = must_read_text(w.root.path() / "graph_db_data.json");
  ProcessResult r = w.run({"--cli"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;

  // Progress lines as they come, on standard error; the report block alone on standard output.
  EXPECT_NE(r.err.find("正在拉取竞彩在售对阵…\n"), std::string::npos);
  EXPECT_NE(r.err.find("共 15 场，正在连接图库…\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[1/15] 周六001 阿森纳 vs 切尔西\n"), std::string::npos);
  EXPECT_NE(r.err.find("[9/15] 第9场 国际米兰 vs AC米兰\n"), std::string::npos);
  EXPECT_EQ(r.out.find("[1/15]"), std::string::npos) << r.out;
  const std::string block = "\n" + std::string(72, '=') + "\n";
  ASSERT_TRUE(r.out.starts_with(block)) << r.out.substr(0, 200);
  const size_t at = 0;
  EXPECT_TRUE(r.out.ends_with("已保存存档 " + w.archive(".json").string() + "\n"));

  ojson a = must_read_json(w.archive(".json"));
  std::vector<std::string> keys;
  for (auto& [k, v] : a.items()) keys.push_back(k);
  EXPECT_EQ(keys.front(), "rows");
  EXPECT_EQ(a["tool"], "Corvane");
  EXPECT_EQ(a["day"], today_iso());
  const ojson& rows = a["rows"];
  ASSERT_EQ(rows.size(), 15u);

  // Rows keep the feed order and the record's key order.
  std::vector<std::string> row_keys;
  for (auto& [k, v] : rows[0].items()) row_keys.push_back(k);
  EXPECT_EQ(row_keys, (std::vector<std::string>{"match_num",
                                                "league",
                                                "home",
                                                "away",
                                                "date",
                                                "time",
                                                "goal_line",
                                                "hhad",
                                                "had",
                                                "raw_home_lambda",
                                                "raw_away_lambda",
                                                "home_lambda",
                                                "away_lambda",
                                                "gd",
                                                "total",
                                                "who",
                                                "summary",
                                                "report",
                                                "error",
                                                "lambda_source",
                                                "home_history",
                                                "away_history"}));
  EXPECT_EQ(rows[0]["home"], "阿森纳");
  EXPECT_EQ(rows[0]["goal_line"], 1);  // the home side receives a goal
  ASSERT_TRUE(rows[0]["summary"].is_object()) << rows[0]["error"];
  EXPECT_GT(rows[0]["home_lambda"].get<double>(), 0.0);
  EXPECT_EQ(rows[0]["error"], "");
  std::string report0 = rows[0]["report"];
  EXPECT_TRUE(report0.starts_with("周六001  英超  2026-12-19 19:00")) << report0;
  // Every report stands in the printed block with the line that says where its
  // λ came from, each followed by its separator.
  for (const auto& row : rows)
    EXPECT_NE(r.out.find(shown_report(MatchRow::from_json(row)) + "\n" + std::string(72, '-') + "\n", at),
              std::string::npos);
  EXPECT_NE(r.out.find(rows[0]["report"].get<std::string>() + "\nλ 来源：图库 "), std::string::npos);
  EXPECT_EQ(rows[0]["lambda_source"]["kind"], "graph");

  // The match without a number keeps an empty number but reports as 第9场.
  const ojson* inter = row_by_home(rows, "国际米兰");
  ASSERT_TRUE(inter);
  EXPECT_EQ((*inter)["match_num"], "");
  EXPECT_TRUE((*inter)["report"].get<std::string>().starts_with("第9场  意甲")) << (*inter)["report"];

  // No handicap pool: no line, and the summary says so.
  const ojson* hsv = row_by_home(rows, "汉堡");
  ASSERT_TRUE(hsv);
  EXPECT_TRUE((*hsv)["goal_line"].is_null());
  EXPECT_EQ((*hsv)["hhad"], ojson::object());
  EXPECT_NE((*hsv)["report"].get<std::string>().find("本场无让球盘，只看 λ 净胜"), std::string::npos);

  // A history score that is not a whole number fails that match alone.
  const ojson* brentford = row_by_home(rows, "布伦特福德");
  ASSERT_TRUE(brentford);
  EXPECT_TRUE((*brentford)["summary"].is_null());
  EXPECT_TRUE((*brentford)["home_lambda"].is_null());
  std::string err = (*brentford)["error"];
  EXPECT_TRUE(err.starts_with("分析失败：")) << err;
  EXPECT_EQ((*brentford)["who"], err);
  EXPECT_EQ((*brentford)["report"], "周六003 布伦特福德 vs 富勒姆\n" + err);

  // Teams the graph does not know get the market's λ, so a summary.
  const ojson* valencia = row_by_home(rows, "瓦伦西亚");
  ASSERT_TRUE(valencia);
  EXPECT_TRUE((*valencia)["summary"].is_object());
  EXPECT_EQ((*valencia)["lambda_source"], ojson({{"kind", "odds"}, {"pool", "had"}}));
  // A failed match has no λ, so no source.
  EXPECT_FALSE(brentford->contains("lambda_source"));

  // Few correct-score pools in the mixed answer: the four single pools were fetched too.
  EXPECT_EQ(w.server.request_count(FakeLotteryServer::ONSALE_PATH), 5u);

  // Tickets, text twin, and the graph file left as it was.
  for (const char* kind : {"had", "score_hot", "draw", "ttg", "deep_hc"})
    EXPECT_TRUE(a["tickets"][kind].is_string() && !a["tickets"][kind].get<std::string>().empty()) << kind;
  std::string twin = must_read_text(w.archive(".txt"));
  EXPECT_NE(twin.find("阿森纳"), std::string::npos);
  EXPECT_EQ(must_read_text(w.root.path() / "graph_db_data.json"), graph_before);
}

TEST(CliRun, SecondRunOfTheDayKeepsAStoredComparison) {
  DayWorld w;
  ASSERT_EQ(w.run({"--cli"}).status, 0);
  ojson a = must_read_json(w.archive(".json"));
  a["comparison"] = {{"summary", {{"matched", 3}}}, {"items", ojson::array()}, {"text", "对照"}};
  write_json_atomic(w.archive(".json"), a);
  ProcessResult r = w.run({"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  ojson b = must_read_json(w.archive(".json"));
  EXPECT_EQ(b["comparison"]["text"], "对照");
  EXPECT_EQ(b["rows"].size(), 15u);
}

TEST(CliRun, FeedNamesTheGraphDoesNotKnowAreToldOnStandardErrorOnce) {
  DayWorld w;
  // A typo of a club the graph knows, in every pool of the answer.
  auto typo = [](const std::string& name) {
    std::string text = dump_json(fixture(name));
    for (size_t at; (at = text.find("阿森纳")) != std::string::npos;) text.replace(at, 9, "阿森钠");
    return *parse_json_text(text);
  };
  w.server.set_onsale(FakeLotteryServer::MIX_POOLS, typo("mix.json"));
  for (const char* pool : {"crs", "ttg", "hafu"}) w.server.set_onsale(pool, typo(std::string(pool) + ".json"));
  w.server.set_onsale("had,hhad", typo("had.json"));
  ProcessResult r = w.run({"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string typo_line = "提示：图库中没有球队“阿森钠”的比赛记录，按赔率分析；是否想找：阿森纳\n";
  EXPECT_NE(r.err.find(typo_line), std::string::npos) << r.err;
  // A club with nothing near: the notice alone, and each name only once.
  const std::string lone = "提示：图库中没有球队“瓦伦西亚”的比赛记录，按赔率分析";
  const size_t at = r.err.find(lone);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(lone, at + 1), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("提示："), std::string::npos);
  // The analysis still runs as before.
  ojson rows = (must_read_json(w.archive(".json")))["rows"];
  const ojson* arsenal = row_by_home(rows, "阿森钠");
  ASSERT_TRUE(arsenal);
  EXPECT_TRUE((*arsenal)["summary"].is_object());
}

TEST(CliRun, NothingOnSaleFailsWithoutArchive) {
  DayWorld w;
  w.server.clear_onsale();
  ProcessResult r = w.run({"--cli"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("没有拉到在售场次（可能已停售或网络失败）"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(w.archive(".json")));
}

TEST(CliRun, CommandLineUsage) {
  DayWorld w;
  ProcessResult help = w.run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("竞彩足球分析"), std::string::npos);
  EXPECT_NE(help.out.find("命令行跑完全部并保存文本"), std::string::npos);
  EXPECT_EQ(w.run({"--bogus"}).status, 2);
  // Without options the window opens; with no display it says so and points to --cli.
  auto no_display = w.env();
  no_display.insert({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  ProcessResult bare = run_process(bin_path("corvane"), {}, no_display);
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("--cli"), std::string::npos) << bare.err;
}
