#include "model/dc_lambda_source.h"

#include "graph/match_scores.h"

namespace corvane {

DcLambdaSource::DcLambdaSource(LocalGraphStorage& store) : store_(store) {}

const std::vector<PlayedMatch>& DcLambdaSource::matches_of(const std::string& competition) {
  auto found = matches_.find(competition);
  if (found != matches_.end()) return found->second;
  std::vector<PlayedMatch>& out = matches_[competition];
  // Same competition reading as the recipe's dominant league.
  for (const PastMatch& m : store_.scored_matches_in(competition)) {
    std::optional<int> day = day_number(m.date);
    // A score that is no whole number cannot be fitted.
    if (!day || !m.score_fault.empty() || *m.home_goals < 0 || *m.away_goals < 0) continue;
    out.push_back({*day, store_.canonical_of(m.home_team_name), store_.canonical_of(m.away_team_name), *m.home_goals,
                   *m.away_goals});
  }
  return out;
}

}  // namespace corvane
