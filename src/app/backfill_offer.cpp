/*
 * Counts how many of the day's teams the graph had matches for, and words the backfill offer and
 * its command-line hint. It also keeps a one-value record of the last day the window made the
 * offer. backfill_offered_on compares the given day against that single stored day.
 * mark_backfill_offered overwrites it.
 */
#include "app/backfill_offer.h"

#include <map>

#include "base/json_file.h"
#include "base/logging.h"
#include "base/paths.h"

namespace corvane {

TeamCoverage team_coverage(const std::vector<MatchRow>& rows) {
  // A name is known when any of its rows found matches for it.
  std::map<std::string, bool> known;
  for (const MatchRow& r : rows) {
    // A name seen in several rows is known if any one of them had history above zero. A row side
    // with no count leaves that name out entirely, so it adds neither to teams nor to known.
    if (r.home_history && !r.home.empty()) known[r.home] = known[r.home] || *r.home_history > 0;
    if (r.away_history && !r.away.empty()) known[r.away] = known[r.away] || *r.away_history > 0;
  }
  TeamCoverage c;
  c.teams = static_cast<int>(known.size());
  for (const auto& [name, yes] : known) c.known += yes ? 1 : 0;
  return c;
}

std::filesystem::path backfill_offer_file() { return export_dir() / "graph_fill_offer.json"; }

bool backfill_offered_on(const std::string& day) {
  std::optional<ojson> saved = read_json_file(backfill_offer_file());
  // A missing or unreadable file reads as not offered, so the offer is made again.
  return saved && json_str(*saved, "offered_on") == day;
}

void mark_backfill_offered(const std::string& day) {
  try {
    ojson rec = ojson::object();
    rec["offered_on"] = day;
    write_json_atomic(backfill_offer_file(), rec);
  } catch (const std::exception& e) {
    // The failure is swallowed, so the caller goes on and may repeat the offer on the same day.
    get_logger("app")->warn("补齐图库提示的日期未能保存: {}", e.what());
  }
}

std::string backfill_question(const TeamCoverage& c) {
  return "图库只认识今日 " + std::to_string(c.teams) + " 支球队中的 " + std::to_string(c.known) +
         " 支，其余球队只能按赔率反推或用默认 λ。\n\n是否从竞彩官网拉取最近 " + std::to_string(BACKFILL_DAYS) +
         " 天的完赛赛果，写入本地历史库并导入图库？\n需要几分钟，可随时取消；已拉取的部分会保留，下次接着拉取。";
}

std::string backfill_hint_line(const TeamCoverage& c) {
  return "图库只认识今日 " + std::to_string(c.teams) + " 支球队中的 " + std::to_string(c.known) +
         " 支；运行 corvane --update-results --days " + std::to_string(BACKFILL_DAYS) +
         " 可从官网补齐最近一年的赛果并导入图库";
}

}  // namespace corvane
