/*
 * Turns rows of the results database into graph match records and saves the new ones in the store.
 * graph_match_of reads the "h:a" score and builds the record. import_finished_matches cuts each
 * row's texts first, then skips rows that give no record or whose match id the store already has,
 * and for the rest saves both teams, the league and then the match.
 */
#include "graph/results_import.h"

#include <utility>

#include "base/numbers.h"
#include "base/outside_text.h"
#include "base/text.h"
#include "names/team_name_normalizer.h"

namespace corvane {

namespace {

// The results name every club as the feed does; a name the normalizer reaches
// only through a part of it (国际图尔 → 国际) is a club of its own, not the
// club that part names.
std::string results_team_uid(const std::string& name) {
  // A partial match takes the uid from the name after strip_unicode goes through team_uid_of; any
  // other name, including a full match, goes straight to make_team_uid.
  if (get_normalizer().match_query(name).partial) return team_uid_of(strip_unicode(name));
  return make_team_uid(name);
}

}  // namespace

std::optional<ojson> graph_match_of(const FinishedMatch& m) {
  // The score splits at the first colon: "2:1" gives 2 and 1, while "2-1" has no colon and gives
  // no record.
  auto colon = m.score.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto hs = parse_int(m.score.substr(0, colon));
  auto as = parse_int(m.score.substr(colon + 1));
  if (!hs || !as || m.home_team.empty() || m.away_team.empty()) return std::nullopt;
  ojson rec = ojson::object();
  // The numeric id is stored as text because import_finished_matches looks the match up in the
  // store by this text.
  rec["match_id"] = std::to_string(m.match_id);
  rec["date"] = m.match_date;
  rec["home_score"] = *hs;
  rec["away_score"] = *as;
  rec["home_uid"] = results_team_uid(m.home_team);
  rec["away_uid"] = results_team_uid(m.away_team);
  // The results keep only one league text, so the code, the competition and the league name all
  // get it.
  rec["league_code"] = m.league;
  rec["competition_name"] = m.league;
  rec["league_name"] = m.league;
  rec["match_num"] = m.match_num;
  rec["play_type"] = "had";
  return rec;
}

ResultsImport import_finished_matches(LocalGraphStorage& store, const std::vector<FinishedMatch>& matches) {
  ResultsImport out;
  for (const FinishedMatch& row : matches) {
    // The row is copied because its texts are cut in place before the record and the uids are made
    // from them.
    FinishedMatch m = row;
    for (std::string* text : {&m.home_team, &m.away_team, &m.league, &m.match_num}) *text = cut_utf8(*text);
    std::optional<ojson> rec = graph_match_of(m);
    if (!rec) {
      ++out.skipped;
      continue;
    }
    // A match the store already has counts as neither added nor skipped.
    if (store.find_match((*rec)["match_id"].get<std::string>())) continue;
    for (const auto& [uid_key, name] : {std::pair{"home_uid", m.home_team}, std::pair{"away_uid", m.away_team}}) {
      // The team's uid comes from the record, so the team node and the match point at the same
      // uid; the one name fills both name fields.
      store.save_team({{"uid", (*rec)[uid_key]}, {"name", name}, {"name_zh", name}});
      out.teams.insert(name);
    }
    // With no league text the match is still saved, but no league is saved for it.
    if (!m.league.empty()) {
      store.save_league({{"code", m.league}, {"name", m.league}});
      out.leagues.insert(m.league);
    }
    store.save_match(*rec);
    ++out.added;
  }
  return out;
}

}  // namespace corvane
