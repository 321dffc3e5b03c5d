// The one-match analyzer end to end: the real corvane-analyze executable on a
// small graph of Swedish league matches in a temporary ROOT.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/graph_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path GRAPH = fs::path(CORVANE_FIXTURES_DIR) / "analyze" / "graph_db_data.json";

// A match added to a graph file in the store's format.
void add_match(ojson& graph, const std::string& id, const std::string& date, const std::string& home,
               const std::string& away, int hs, int as, const std::string& competition = "瑞超") {
  graph["nodes"].push_back({{"id", id},
                            {"labels", {"Match"}},
                            {"props",
                             {{"match_id", id},
                              {"date", date},
                              {"home_uid", "u_" + home},
                              {"away_uid", "u_" + away},
                              {"home_score", hs},
                              {"away_score", as},
                              {"competition_name", competition}}}});
  auto edge = [&](const std::string& from, const std::string& to, const char* type) {
    graph["edges"].push_back({{"from", from}, {"to", to}, {"type", type}, {"props", ojson::object()}});
  };
  const std::map<std::string, std::string> team = {
      {"malmo", "t1"}, {"hammarby", "t2"}, {"aik", "t3"}, {"kalmar", "t4"}};
  edge(id, team.at(home), "HOME_TEAM");
  edge(id, team.at(away), "AWAY_TEAM");
  edge(team.at(home), id, "PREVIOUS_MATCH");
  edge(team.at(away), id, "PREVIOUS_MATCH");
}

struct AnalyzeWorld {
  TempDir root;
  explicit AnalyzeWorld(const std::function<void(ojson&)>& change = nullptr) {
    ojson graph = must_read_json(GRAPH);
    if (change) change(graph);
    write_json_atomic(root.path() / "graph_db_data.json", graph);
    // An empty profiles table: every league gets the built-in defaults, without
    // the missing-file warning on standard output.
    write_json_atomic(root.path() / "resources" / "book_knowledge" / "league_profiles.json",
                      ojson{{"_default", ojson::object()}, {"profiles", ojson::array()}});
  }
  std::map<std::string, std::string> env() const {
    return {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", (root.path() / "resources").string()}};
  }
  ProcessResult run(const std::vector<std::string>& args) const {
    return run_process(bin_path("corvane-analyze"), args, env());
  }
};

const std::string RULE(60, '=');

// Everything above the market block is the same in both runs.
std::string report_head() {
  return "\n" + RULE + "\n  马尔默 vs 哈马比\n" + RULE +
         "\n\n  📊 数据质量\n"
         "    主队: 🟠 不足 (3场)\n"
         "    客队: 🟠 不足 (3场)\n"
         "\n  📐 原始泊松\n"
         "    λ 主=1.43  客=1.04\n"
         "\n  🎯 调整后泊松 (对手强度归一化)\n"
         "    λ 主=1.43  客=1.04\n"
         "    胜46.0% / 平26.6% / 负27.4%\n"
         "    大2.5=44.8%  大3.5=23.6%\n"
         "\n  ⚔️ 对手强度\n"
         "    主队对手: tier=2.5 (中等)\n"
         "    客队对手: tier=2.5 (中等)\n";
}

// The 8 March meeting was the first leg of a cup tie, Hammarby at home.
void cup_first_leg(ojson& graph) {
  for (auto& node : graph["nodes"])
    if (node["id"] == "m3") node["props"]["competition_name"] = "瑞典杯";
}

TEST(CorvaneAnalyze, FullReportWithOddsAndFirstLeg) {
  AnalyzeWorld world(cup_first_leg);
  const auto graph_before = read_text_file(world.root.path() / "graph_db_data.json");
  // English spellings print under the canonical names.
  auto r = world.run({"Malmo", "Hammarby", "--odds-win", "2.10", "--odds-draw", "3.40", "--odds-lose", "3.20", "--date",
                      "2026-03-15"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, report_head() +
                       "\n  💰 赔率隐含\n"
                       "    λ 主=1.36  客=1.05\n"
                       "\n  🔀 融合结果 (模型24%+市场76%)\n"
                       "    λ 主=1.38  客=1.05\n"
                       "\n  📋 首回合: 2026-03-08 | Hammarby IF 0-1 Malmo FF\n"
                       "  → 首回合0-1客场领先，次回合主场不败即可晋级\n"
                       "\n" +
                       RULE +
                       "\n  🏁 最终预测: 主胜 | 信心: 低\n"
                       "  胜44.4% / 平27.0% / 负28.6%\n"
                       "  预期总进球: 2.43 | 大小球均衡\n"
                       "  Top比分: 1:1(12.8%), 1:0(12.1%), 0:1(9.2%)\n"
                       "\n  ⚠️ 提示:\n"
                       "    🟠 主队数据不足（3场）\n"
                       "    🟠 客队数据不足（3场）\n"
                       "    📋 首回合0-1客场领先，次回合主场不败即可晋级\n" +
                       RULE + "\n\n");
  EXPECT_EQ(r.err, "");
  // The analyzer only reads: the graph file keeps its bytes.
  EXPECT_EQ(read_text_file(world.root.path() / "graph_db_data.json"), graph_before);
}

TEST(CorvaneAnalyze, TwoOddsOrAZeroOddsMeanNoOdds) {
  AnalyzeWorld world;
  // No market to show: neither stand-in market λ nor a blend that is the model alone.
  const std::string expected = report_head() +
                               "\n  💰 未提供赔率\n"
                               // A league meeting: history, not a first leg.
                               "\n  📋 上次交锋: 2026-03-08 | Hammarby IF 0-1 Malmo FF\n"
                               "\n" +
                               RULE +
                               "\n  🏁 最终预测: 主胜 | 信心: 低\n"
                               "  胜46.0% / 平26.6% / 负27.4%\n"
                               "  预期总进球: 2.47 | 大小球均衡\n"
                               "  Top比分: 1:1(12.6%), 1:0(12.1%), 2:1(9.0%)\n"
                               "\n  ⚠️ 提示:\n"
                               "    🟠 主队数据不足（3场）\n"
                               "    🟠 客队数据不足（3场）\n" +
                               RULE + "\n\n";
  auto r = world.run({"马尔默", "哈马比", "--odds-win", "2.10", "--odds-draw", "3.40"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  r = world.run({"马尔默", "哈马比", "--odds-win", "2.10", "--odds-draw", "0", "--odds-lose", "3.20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

// --date is the day of the analysis: matches of that day and later change nothing,
// with either λ model; without --date the day is today.
TEST(CorvaneAnalyze, DateCutsTheHistory) {
  auto later = [](ojson& graph) {
    add_match(graph, "m6", "2026-03-15", "malmo", "kalmar", 4, 0);
    add_match(graph, "m7", "2026-03-22", "malmo", "hammarby", 5, 1);
    add_match(graph, "m8", "2026-04-02", "aik", "hammarby", 0, 3);
    add_match(graph, "m9", "2099-01-01", "kalmar", "malmo", 2, 2);
  };
  AnalyzeWorld base, with_later(later);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"马尔默", "哈马比", "--date", "2026-03-15"},
        std::vector<std::string>{"马尔默", "哈马比", "--date", "2026-03-15", "--lambda-model", "dc"},
        std::vector<std::string>{"马尔默", "哈马比", "--date", "2026-03-15", "--odds-win", "2.10", "--odds-draw",
                                 "3.40", "--odds-lose", "3.20"}}) {
    auto a = base.run(args), b = with_later.run(args);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out) << args.back();
    EXPECT_NE(a.out.find("λ 主=1.43  客=1.04"), std::string::npos) << a.out;
  }
  // The dc fit reads only the matches before the day.
  auto dc = with_later.run({"马尔默", "哈马比", "--date", "2026-03-06", "--lambda-model", "dc"});
  EXPECT_NE(dc.out.find("（瑞超，4 场，"), std::string::npos) << dc.out;
  // Without --date: today, so the match dated 2099 stays out while the rest count.
  auto today = with_later.run({"马尔默", "哈马比"});
  EXPECT_NE(today.out.find("主队: 🟡"), std::string::npos) << today.out;
  auto far = base.run({"马尔默", "哈马比"});
  EXPECT_NE(today.out, far.out);
  // A club with no match before the day is said to have none yet.
  auto early = with_later.run({"马尔默", "哈马比", "--date", "2026-02-01"});
  ASSERT_EQ(early.status, 0);
  EXPECT_NE(early.err.find("在 2026-02-01 之前没有比赛记录"), std::string::npos) << early.err;
}

TEST(CorvaneAnalyze, UsageErrorsAndHelp) {
  AnalyzeWorld world;
  auto r = world.run({"马尔默", "哈马比", "--odds-win", "abc"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
  EXPECT_EQ(world.run({"马尔默"}).status, 2);

  r = world.run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"单场分析：按本地历史图库估算两队期望进球 λ", "主队名", "客队名", "--odds-win", "胜赔率",
                           "--odds-draw", "平赔率", "--odds-lose", "负赔率", "--date", "比赛日期 YYYY-MM-DD"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(CorvaneAnalyze, UnreadableHistoryScoreFailsWithoutReport) {
  AnalyzeWorld world;
  ojson graph = must_read_json(GRAPH);
  for (auto& node : graph["nodes"])
    if (node["id"] == "m2") node["props"]["home_score"] = "1.5";
  write_json_atomic(world.root.path() / "graph_db_data.json", graph);
  auto r = world.run({"马尔默", "哈马比"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("1.5"), std::string::npos) << r.err;
}

TEST(CorvaneAnalyze, LeagueKeepsClubsOfOtherCountriesOutAndShortNamesMatchExactly) {
  AnalyzeWorld world;
  // Inter under its English name, as an earlier import stored it: every spelling
  // of Brazil's 国际 reaches it through "Internacional".
  testing_graph::write_graph(world.root.path() / "graph_db_data.json",
                             {{"int_it", "Inter", "国际米兰"}, {"juv", "尤文图斯", "尤文图斯"}, {"aik", "AIK", "AIK"}},
                             {{"1", "2026-03-02", "int_it", "juv", 3, 1, "意甲"},
                              {"2", "2026-03-09", "juv", "int_it", 0, 0, "意甲"},
                              {"3", "2026-03-10", "aik", "juv", 0, 0, "友谊赛"}});
  auto r = world.run({"巴西国际", "弗拉门戈", "--league", "巴西甲"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  巴西国际 vs 弗拉门戈\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(2场)"), std::string::npos) << r.out;  // Inter's matches are not read
  EXPECT_EQ(r.out.find("国际米兰"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("提示：“巴西国际”只有部分名称与图库的“国际米兰”相同，这些球队没有巴西甲或双方可能同场的杯赛、"
                       "洲际赛记录，不取用；“巴西国际”按图库未知的球队处理"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("图库中没有球队“巴西国际”"), std::string::npos) << r.err;  // said once

  // Without --league the club is taken, and said.
  r = world.run({"巴西国际", "弗拉门戈"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(2场)"), std::string::npos) << r.out;
  EXPECT_NE(
      r.err.find("提示：“巴西国际”按部分名称取用了图库的“国际米兰”；若不是同一支球队，请用 --league 指定比赛的联赛"),
      std::string::npos)
      << r.err;

  // One letter: only a club of that very name, never the club it would complete to.
  r = world.run({"A", "B"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  A vs B\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("提示：队名“A”不足两个字，只按完整队名查找"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("提示：队名“B”不足两个字，只按完整队名查找"), std::string::npos) << r.err;
}

}  // namespace
