#include "graph/csv_import.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/json_values.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/text.h"
#include "names/team_name_normalizer.h"

namespace corvane {

namespace {

// A football-data match, from a file or as the graph holds it.
struct FdMatch {
  CsvMatch m;
  std::string match_id;            // of the graph's copy; empty for a match of the files
  std::string home_uid, away_uid;  // the clubs the graph's copy is linked to
};

std::string fd_key(const CsvMatch& m) { return m.div + "|" + m.date + "|" + m.home + "|" + m.away; }

std::string score_key(const std::string& date, const std::string& home_uid, const std::string& away_uid, int hg,
                      int ag) {
  return date + "|" + home_uid + "|" + away_uid + "|" + std::to_string(hg) + ":" + std::to_string(ag);
}

std::optional<int> goals_of(const ojson& v) {
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_string()) {
    auto n = parse_int(v.get<std::string>());
    if (n && *n >= 0 && *n < 1000) return static_cast<int>(*n);
  }
  return std::nullopt;
}

// The sale day of the lottery may be the day before or after the day a file gives.
std::vector<std::string> near_days(const std::string& day) {
  std::vector<std::string> out{day};
  for (int d : {-1, 1})
    if (auto other = add_days(day, d)) out.push_back(*other);
  return out;
}

// What the graph holds before the import: its football-data matches in full, the
// day, clubs and score of every other finished match.
struct GraphHeld {
  std::vector<FdMatch> fd;
  std::unordered_set<std::string> fd_keys, fd_ids;
  std::unordered_set<std::string> finished;  // score_key of matches from elsewhere
};

GraphHeld read_graph(LocalGraphStorage& store) {
  GraphHeld held;
  const MultiDigraph& g = store.graph();
  auto key = [&](const char* name) { return g.find_key(name); };
  const auto k_id = key("match_id"), k_date = key("date"), k_hu = key("home_uid"), k_au = key("away_uid"),
             k_hs = key("home_score"), k_as = key("away_score");
  if (!k_id) return held;
  auto prop = [&](NodeIndex n, std::optional<KeyId> k) -> ojson {
    const PropValue* v = k ? g.node_attrs(n).find(*k) : nullptr;
    return v ? g.to_json(*v) : ojson();
  };
  std::vector<std::string> fd_nodes;
  for (NodeIndex n = 0; n < g.node_slots(); ++n) {
    if (!g.alive(n) || !g.has_label(n, "Match")) continue;
    const std::string id = json_text(prop(n, k_id));
    if (id.rfind("fd_", 0) == 0) {
      fd_nodes.emplace_back(g.node_id(n));
      continue;
    }
    auto hg = goals_of(prop(n, k_hs)), ag = goals_of(prop(n, k_as));
    if (hg && ag)
      held.finished.insert(
          score_key(json_text(prop(n, k_date)), json_text(prop(n, k_hu)), json_text(prop(n, k_au)), *hg, *ag));
  }
  for (const std::string& node : fd_nodes) {
    GraphMatch d = store.match_record(node);
    FdMatch f;
    f.match_id = json_text(d.value("match_id", ojson()));
    f.m.div = json_text(d.value("league_code", ojson()));
    f.m.date = json_text(d.value("date", ojson()));
    // The CSV's own spelling: kept as name_en since clubs are stored under Chinese
    // names; an earlier import stored it as the name.
    for (auto [side, out] : {std::pair{"home_team", &f.m.home}, std::pair{"away_team", &f.m.away}}) {
      const ojson& team = json_member_or_empty(d, side);
      *out = json_text(team.value("name_en", ojson()));
      if (out->empty()) *out = json_text(team.value("name", ojson()));
    }
    f.home_uid = json_text(d.value("home_uid", ojson()));
    f.away_uid = json_text(d.value("away_uid", ojson()));
    auto hg = goals_of(d.value("home_score", ojson())), ag = goals_of(d.value("away_score", ojson()));
    if (f.m.home.empty() || f.m.away.empty() || !hg || !ag) continue;
    f.m.home_goals = *hg;
    f.m.away_goals = *ag;
    held.fd_keys.insert(fd_key(f.m));
    held.fd_ids.insert(f.match_id);
    held.fd.push_back(std::move(f));
  }
  return held;
}

}  // namespace

std::string football_data_league_name(const std::string& div) {
  static const std::map<std::string, std::string> names = {
      {"E0", "英超"}, {"E1", "英冠"}, {"E2", "英甲"}, {"E3", "英乙"},  {"SC0", "苏超"}, {"D1", "德甲"},
      {"D2", "德乙"}, {"I1", "意甲"}, {"I2", "意乙"}, {"SP1", "西甲"}, {"SP2", "西乙"}, {"F1", "法甲"},
      {"F2", "法乙"}, {"N1", "荷甲"}, {"B1", "比甲"}, {"P1", "葡超"},  {"T1", "土超"},  {"G1", "希腊超"}};
  auto it = names.find(div);
  return it == names.end() ? div : it->second;
}

std::string csv_match_id(const CsvMatch& m) {
  std::string compact = m.date.substr(0, 4) + m.date.substr(5, 2) + m.date.substr(8, 2);
  return "fd_" + m.div + "_" + compact + "_" + team_uid_of(strip_unicode(m.home)) + "_" +
         team_uid_of(strip_unicode(m.away));
}

ojson csv_match_record(const CsvMatch& m, const std::string& home_uid, const std::string& away_uid) {
  const std::string league = football_data_league_name(m.div);
  ojson rec = ojson::object();
  rec["match_id"] = csv_match_id(m);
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

std::map<std::string, std::string> resolve_csv_team_names(const std::vector<CsvMatch>& matches,
                                                          const std::vector<FinishedMatch>& results) {
  const TeamNameNormalizer& names = get_normalizer();
  std::map<std::string, std::string> zh;
  for (const CsvMatch& m : matches)
    for (const std::string* en : {&m.home, &m.away})
      if (!zh.count(*en))
        if (auto exact = names.exact_canonical(*en); exact && *exact != strip_unicode(*en)) zh.emplace(*en, *exact);

  // Finished matches by day and score; sides compared by club (UID).
  struct Side {
    std::string home, away, home_uid, away_uid;
  };
  std::unordered_map<std::string, std::vector<Side>> by_day_score;
  for (const FinishedMatch& r : results) {
    auto colon = r.score.find(':');
    if (colon == std::string::npos || r.home_team.empty() || r.away_team.empty()) continue;
    auto hg = parse_int(r.score.substr(0, colon)), ag = parse_int(r.score.substr(colon + 1));
    if (!hg || !ag) continue;
    by_day_score[r.match_date + "|" + std::to_string(*hg) + ":" + std::to_string(*ag)].push_back(
        {r.home_team, r.away_team, make_team_uid(r.home_team), make_team_uid(r.away_team)});
  }
  if (by_day_score.empty()) return zh;

  for (bool more = true; more;) {
    more = false;
    std::map<std::string, std::map<std::string, int>> votes;  // CSV name → Chinese name → matches
    for (const CsvMatch& m : matches) {
      const bool home_known = zh.count(m.home), away_known = zh.count(m.away);
      if (home_known == away_known) continue;  // both named, or nothing to go by
      const std::string known_uid = make_team_uid(zh.at(home_known ? m.home : m.away));
      for (const std::string& day : near_days(m.date)) {
        auto it = by_day_score.find(day + "|" + std::to_string(m.home_goals) + ":" + std::to_string(m.away_goals));
        if (it == by_day_score.end()) continue;
        for (const Side& s : it->second) {
          if (home_known && s.home_uid == known_uid) ++votes[m.away][s.away];
          if (away_known && s.away_uid == known_uid) ++votes[m.home][s.home];
        }
      }
    }
    for (const auto& [en, counts] : votes) {
      if (counts.size() != 1) continue;  // the shared matches disagree
      zh.emplace(en, counts.begin()->first);
      more = true;
    }
  }
  return zh;
}

CsvImportStats import_csv_matches(LocalGraphStorage& store, const std::vector<CsvMatch>& matches,
                                  const std::vector<FinishedMatch>& results) {
  CsvImportStats stats;
  GraphHeld held = read_graph(store);

  // Names from the files and from the graph's earlier imports together: a club
  // of an earlier season is named by the matches it shares with the results too.
  std::vector<CsvMatch> all = matches;
  for (const FdMatch& f : held.fd) all.push_back(f.m);
  const std::map<std::string, std::string> zh = resolve_csv_team_names(all, results);
  const TeamNameNormalizer& names = get_normalizer();
  {
    std::set<std::string> counted;
    for (const CsvMatch& m : matches)
      for (const std::string* en : {&m.home, &m.away}) {
        if (!counted.insert(*en).second) continue;
        auto it = zh.find(*en);
        if (it == zh.end())
          stats.unmapped.push_back(*en);
        else if (auto exact = names.exact_canonical(*en); exact && *exact == it->second)
          ++stats.by_names;
        else
          ++stats.by_results;
      }
  }
  // A named club is the node the results import makes for that name; an unnamed
  // one keeps its CSV name, read exactly: a part of an English name may be any club.
  struct Club {
    std::string name, name_zh, uid;
  };
  auto club_of = [&](const std::string& en) {
    if (auto it = zh.find(en); it != zh.end())
      return Club{it->second, normalize_team_name(it->second), make_team_uid(it->second)};
    const std::string own = names.exact_canonical(en).value_or(strip_unicode(en));
    return Club{en, own, team_uid_of(own)};
  };
  std::set<std::string> teams, leagues;
  auto save_club = [&](const std::string& en) {
    const Club c = club_of(en);
    store.save_team({{"uid", c.uid}, {"name", c.name}, {"name_zh", c.name_zh}, {"name_en", en}});
    return c.uid;
  };

  // Earlier imports whose clubs now have other names: the same match, moved.
  // (`held.fd_keys` keeps them: a dropped copy is not imported again either.)
  std::set<std::string> left;  // team nodes matches were taken from
  for (const FdMatch& f : held.fd) {
    const std::string home_uid = club_of(f.m.home).uid, away_uid = club_of(f.m.away).uid;
    // The results database may have brought the same match in since (under its
    // new names, or its old ones): that copy names the clubs as the feed does.
    bool shared = false;
    for (const std::string& day : near_days(f.m.date))
      shared = shared || held.finished.count(score_key(day, home_uid, away_uid, f.m.home_goals, f.m.away_goals));
    if (shared || home_uid != f.home_uid || away_uid != f.away_uid) left.insert({f.home_uid, f.away_uid});
    if (shared) {
      store.delete_match(f.match_id);
      ++stats.merged;
      continue;
    }
    if (home_uid == f.home_uid && away_uid == f.away_uid) continue;
    ojson rec = csv_match_record(f.m, save_club(f.m.home), save_club(f.m.away));
    rec["match_id"] = f.match_id;  // an id once given stays
    store.delete_match(f.match_id);
    store.save_match(rec);
    ++stats.relinked;
  }
  // A club moved whole leaves a node without matches: gone, so no name finds it.
  for (const std::string& uid : left) store.delete_unlinked_team(uid);

  std::unordered_set<std::string> seen;
  for (const CsvMatch& m : matches) {
    const std::string key = fd_key(m);
    const std::string id = csv_match_id(m);
    // The same match twice in the files counts once.
    if (!seen.insert(key).second || held.fd_keys.count(key) || held.fd_ids.count(id)) {
      ++stats.already;
      continue;
    }
    const std::string home_uid = club_of(m.home).uid, away_uid = club_of(m.away).uid;
    bool shared = false;
    for (const std::string& day : near_days(m.date))
      shared = shared || held.finished.count(score_key(day, home_uid, away_uid, m.home_goals, m.away_goals));
    if (shared) {  // imported from the results database already
      ++stats.already;
      continue;
    }
    teams.insert(save_club(m.home));
    teams.insert(save_club(m.away));
    store.save_league({{"code", m.div}, {"name", football_data_league_name(m.div)}});
    leagues.insert(m.div);
    store.save_match(csv_match_record(m, home_uid, away_uid));
    ++stats.added;
  }
  stats.teams = static_cast<int>(teams.size());
  stats.leagues = static_cast<int>(leagues.size());
  return stats;
}

}  // namespace corvane
