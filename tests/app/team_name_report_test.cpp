/*
 * Checks the team-name diagnostics against small graphs written into a temporary folder. The first
 * test builds a graph where two team ids reduce to one canonical name, then checks that the merge
 * map, the printed merge diagnosis and the normalizer's stats all report that single group. The
 * second test prints the full report for a graph with no splits and checks its header, the padded
 * sample rows and the summary lines. It also checks that the graph file keeps its bytes and its
 * modification time. In both tests the teams come from a LocalGraphStorage that has been connected
 * before it is read.
 */
#include "app/team_name_report.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "graph/graph_fixture.h"
#include "graph/local_graph_storage.h"
#include "names/team_name_normalizer.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Only a ("Anderlecht") and b ("安德莱") should fold into one group; c, d and e stay apart. The match
// counts come from the matches list: a plays in match 1 only, b in matches 2 and 3, which gives
// matches=1 and matches=2 below.
TEST(TeamNameReport, MergeDiagnosisListsSplitClubsWithTheirMatches) {
  TempDir dir;
  testing_graph::write_graph(dir.path() / "graph_db_data.json",
                             {{"a", "Anderlecht", ""},
                              {"b", "安德莱", "安德莱"},
                              {"c", "Hearts", ""},
                              {"d", "皇家马德里", ""},
                              {"e", "马德里竞技", ""}},
                             {{"1", "2026-01-01", "a", "c", 1, 0, "Cup"},
                              {"2", "2026-01-02", "c", "b", 2, 2, "Cup"},
                              {"3", "2026-01-03", "b", "d", 0, 1, "Cup"},
                              {"4", "2026-01-04", "d", "e", 0, 1, "Cup"}});
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  // connect() runs before get_all_teams() or print_merge_diagnosis() read the store.
  store.connect();

  UidMergeMap merge = get_normalizer().compute_uid_merge_map(*store.get_all_teams());
  ASSERT_EQ(merge.size(), 1u);
  EXPECT_EQ(merge[0].first, "安德莱赫特");

  std::ostringstream out;
  print_merge_diagnosis(out, store);
  std::string text = out.str();
  // The header line counts groups (1), the group line counts the UIDs inside that group (2), and
  // each UID row shows its stored name and how many matches reference it.
  EXPECT_NE(text.find("发现 1 组需要合并的球队：\n\n  【安德莱赫特】→ 2 个 UID:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      a  name='Anderlecht'  matches=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      b  name='安德莱'  matches=2\n"), std::string::npos) << text;

  ojson stats = get_normalizer().get_stats(*store.get_all_teams());
  // One group of two ids gives teams_to_merge 1 and total_duplicate_uids 2: the first counts
  // groups, the second counts ids across all groups.
  EXPECT_EQ(stats["teams_to_merge"], 1);
  EXPECT_EQ(stats["total_duplicate_uids"], 2);
}

TEST(TeamNameReport, FullReportOnAGraphWithoutSplits) {
  TempDir dir;
  // print_team_name_report takes no storage argument, so it can only find the graph written below
  // through CORVANE_ROOT.
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  testing_graph::write_graph(dir.path() / "graph_db_data.json", {{"a", "Anderlecht", ""}, {"c", "Hearts", ""}},
                             {{"1", "2026-01-01", "a", "c", 1, 0, "Cup"}});
  const auto before = read_text_file(dir.path() / "graph_db_data.json");
  const auto written_at = fs::last_write_time(dir.path() / "graph_db_data.json");
  std::ostringstream out;
  print_team_name_report(out);
  std::string text = out.str();
  EXPECT_EQ(text.rfind(std::string(60, '=') + "\n球队名称归一化器 - 诊断报告\n", 0), 0u) << text;
  // The sample count is fixed here, so adding or removing a sample name means updating this
  // number.
  EXPECT_EQ(NAME_REPORT_SAMPLES.size(), 29u);
  // Names and canonical names padded to 25 and 15 characters.
  std::string anderlecht =
      "  安德莱" + std::string(22, ' ') + " → 安德莱赫特" + std::string(10, ' ') + " (UID: 81aa457b2e07)\n";
  // The padding counts characters, not display width: "安德莱" has 3 characters plus 22 spaces, which
  // makes 25, and "莱切" has 2 plus 23. "→" marks a name mapped to another canonical name, "≡" a
  // name that is already canonical.
  std::string lecce = "  莱切" + std::string(23, ' ') + " ≡ 莱切" + std::string(13, ' ') + " (UID: ";
  EXPECT_NE(text.find(anderlecht), std::string::npos) << text;
  EXPECT_NE(text.find(lecce), std::string::npos) << text;
  // With no splits, the merge section prints this single message in place of any groups.
  EXPECT_NE(text.find("没有发现需要合并的 UID（已全部归一化）"), std::string::npos);
  EXPECT_NE(text.find("\n归一化器统计：\n  手动别名: 214\n"), std::string::npos) << text;
  // The report only reads the graph: its file keeps its bytes and its time.
  EXPECT_EQ(read_text_file(dir.path() / "graph_db_data.json"), before);
  EXPECT_EQ(fs::last_write_time(dir.path() / "graph_db_data.json"), written_at);
}

}  // namespace
}  // namespace corvane
