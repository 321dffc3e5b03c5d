/*
 * Prints a text diagnostic for the team-name normalizer. For each sample spelling it shows the
 * canonical name, an arrow marking whether the spelling changed, and the UID. It then lists the
 * groups of graph team nodes that the normalizer would merge, and finally the normalizer's table
 * sizes. print_team_name_report opens the default graph store itself and closes it afterwards;
 * print_merge_diagnosis needs a store that is already connected.
 */
#include "app/team_name_report.h"

#include <fmt/format.h>

#include "base/text.h"
#include "graph/local_graph_storage.h"
#include "names/team_name_normalizer.h"

namespace corvane {

const std::vector<std::string> NAME_REPORT_SAMPLES = {
    "安德莱",     "安德莱赫特",     "RSC Anderlecht", "Anderlecht",        "哈茨",   "Hearts",
    "格风暴",     "Sturm Graz",     "萨茨堡",         "Red Bull Salzburg", "塞萨洛", "PAOK",
    "AEK Athens", "克大学",         "Benfica",        "Malmö FF",          "AIK",    "尤尔加登",
    "KFUM Oslo",  "赫塔菲",         "塞尔塔(维戈)",   "Celta Vigo",        "Grêmio", "Peñarol",
    "贝红星",     "Viktoria Plzeň", "莱切",           "莱切斯特",          "安德莱",
};

namespace {

// Left-aligned in `width` characters (code points), as a format width would.
std::string pad(const std::string& s, size_t width) {
  // Counts code points rather than bytes, so a multi-byte name is not left short. Text already at
  // or over the width is returned unchanged.
  size_t n = codepoint_count(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

}  // namespace

void print_merge_diagnosis(std::ostream& out, LocalGraphStorage& storage) {
  const TeamNameNormalizer& n = get_normalizer();
  UidMergeMap merge = n.compute_uid_merge_map(*storage.get_all_teams());
  // An empty merge map means no group of UIDs shares a canonical name, so there is nothing more to
  // print.
  if (merge.empty()) {
    out << "没有发现需要合并的 UID（已全部归一化）\n";
    return;
  }
  // The teams are fetched again for the name lookup. Each UID's name is found by a linear scan and
  // stays empty when no team carries that UID.
  auto teams = storage.get_all_teams();
  out << fmt::format("发现 {} 组需要合并的球队：\n\n", merge.size());
  for (const auto& [canonical, uids] : merge) {
    out << fmt::format("  【{}】→ {} 个 UID:\n", canonical, uids.size());
    for (const auto& uid : uids) {
      std::string name;
      for (const auto& t : *teams)
        if (json_str(t, "uid") == uid) {
          name = json_str(t, "name");
          break;
        }
      size_t m = storage.find_matches_by_team(uid, 200).size();
      out << fmt::format("      {}  name='{}'  matches={}\n", uid, name, m);
    }
    out << "\n";
  }
}

void print_team_name_report(std::ostream& out) {
  const TeamNameNormalizer& n = get_normalizer();
  const std::string rule(60, '=');
  out << rule << "\n球队名称归一化器 - 诊断报告\n" << rule << "\n";
  out << "\n--- 别名测试 ---\n";
  for (const auto& name : NAME_REPORT_SAMPLES) {
    std::string canonical = n.normalize(name);
    // "→" marks a spelling that normalizing changed, and "≡" marks one that is already canonical.
    const char* arrow = canonical != name ? "→" : "≡";
    out << fmt::format("  {} {} {} (UID: {})\n", pad(name, 25), arrow, pad(canonical, 15), n.make_uid(name));
  }
  out << "\n--- 数据库合并诊断 ---\n";
  LocalGraphStorage storage;
  storage.connect();
  print_merge_diagnosis(out, storage);
  ojson stats = n.get_stats();
  out << "\n归一化器统计：\n";
  // Each stats key must be present and numeric for get<size_t> to succeed.
  out << fmt::format("  手动别名: {}\n", stats["manual_aliases"].get<size_t>());
  out << fmt::format("  EN→ZH映射: {}\n", stats["en_to_zh_mappings"].get<size_t>());
  out << fmt::format("  规范名总数: {}\n", stats["canonical_names"].get<size_t>());
  out.flush();
  storage.close();  // nothing was written, so the file stays as it is
}

}  // namespace corvane
