#include "graph/csv_import.h"

#include <map>
#include <set>

#include "names/team_name_normalizer.h"

namespace corvane {

std::string football_data_league_name(const std::string& div) {
  static const std::map<std::string, std::string> names = {
      {"E0", "英超"}, {"E1", "英冠"}, {"E2", "英甲"}, {"E3", "英乙"}, {"SC0", "苏超"}, {"D1", "德甲"},
      {"D2", "德乙"}, {"I1", "意甲"}, {"I2", "意乙"}, {"SP1", "西甲"}, {"SP2", "西乙"}, {"F1", "法甲"},
      {"F2", "法乙"}, {"N1", "荷甲"}, {"B1", "比甲"}, {"P1", "葡超"}, {"T1", "土超"}, {"G1", "希腊超"}};
  auto it = names.find(div);
  return it == names.end() ? div : it->second;
}

ojson csv_match_record(const CsvMatch& m) {
  const std::string home_uid = make_team_uid(m.home);
  const std::string away_uid = make_team_uid(m.away);
  std::string compact = m.date.substr(0, 4) + m.date.substr(5, 2) + m.date.substr(8, 2);
  const std::string league = football_data_league_name(m.div);
  ojson rec = ojson::object();
  rec["match_id"] = "fd_" + m.div + "_" + compact + "_" + home_uid + "_" + away_uid;
  rec["date"] = m.date;
  rec["home_score"] = m.home_goals;
  rec["away_score"] = m.away_goals;
  rec["home_uid"] = home_uid;
  rec["away_uid"] = away_uid;
  rec["league_code"] = m.div;
  rec["competition_name"] = league;
  rec["league_name"] = league;
  rec["play_type"] = "had";
  return rec;
}

CsvImportStats import_csv_matches(LocalGraphStorage& store, const std::vector<CsvMatch>& matches) {
  CsvImportStats stats;
  std::set<std::string> teams, leagues, seen;
  for (const CsvMatch& m : matches) {
    ojson rec = csv_match_record(m);
    const std::string id = rec["match_id"].get<std::string>();
    // The same match twice in the files counts once.
    if (!seen.insert(id).second || store.find_match(id)) {
      ++stats.already;
      continue;
    }
    for (const auto& [uid_key, name] : {std::pair{"home_uid", m.home}, std::pair{"away_uid", m.away}}) {
      store.save_team({{"uid", rec[uid_key]}, {"name", name}, {"name_zh", normalize_team_name(name)}});
      teams.insert(rec[uid_key].get<std::string>());
    }
    store.save_league({{"code", m.div}, {"name", football_data_league_name(m.div)}});
    leagues.insert(m.div);
    store.save_match(rec);
    ++stats.added;
  }
  stats.teams = static_cast<int>(teams.size());
  stats.leagues = static_cast<int>(leagues.size());
  return stats;
}

}  // namespace corvane
