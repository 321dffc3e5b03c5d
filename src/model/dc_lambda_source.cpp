#include "model/dc_lambda_source.h"

#include "graph/match_scores.h"

namespace corvane {

DcLambdaSource::DcLambdaSource(LocalGraphStorage& store) : _store(store) {}

const std::vector<PlayedMatch>& DcLambdaSource::matches_of(const std::string& competition) {
  auto found = _matches.find(competition);
  if (found != _matches.end()) return found->second;
  std::vector<PlayedMatch>& out = _matches[competition];
  for (const auto& [node_id, props] : _store._find_nodes("Match")) {
    // Same competition reading as the recipe's dominant league.
    std::string league = json_str(props, "competition_name");
    if (league.empty()) league = json_str(props, "league_name");
    if (league != competition || !has_both_scores(props)) continue;
    std::optional<int> day = day_number(json_str(props, "date"));
    if (!day) continue;
    PastMatch m = past_match_of(_store._node_to_match_dict(node_id));
    long long hg = 0, ag = 0;
    try {
      hg = read_whole_score(m.home_score);
      ag = read_whole_score(m.away_score);
    } catch (const std::exception&) {
      continue;  // a score that is no whole number cannot be fitted
    }
    if (hg < 0 || ag < 0) continue;
    out.push_back({*day, _store.canonical_of(m.home_team_name), _store.canonical_of(m.away_team_name),
                   static_cast<int>(hg), static_cast<int>(ag)});
  }
  return out;
}

}  // namespace corvane
