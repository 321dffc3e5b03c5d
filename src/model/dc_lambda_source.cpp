#include "model/dc_lambda_source.h"

#include "graph/match_scores.h"

namespace corvane {

DcLambdaSource::DcLambdaSource(LocalGraphStorage& store, DcOptions options) : _store(store), _options(options) {}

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

std::optional<DcLambda> DcLambdaSource::lambdas(const std::string& competition, const std::string& home_canon,
                                                const std::string& away_canon, const std::string& day) {
  std::optional<int> d = day_number(day);
  if (!d || competition.empty()) return std::nullopt;
  auto key = std::make_pair(competition, *d);
  auto it = _fits.find(key);
  if (it == _fits.end()) it = _fits.emplace(key, DixonColesModel::fit(matches_of(competition), *d, _options)).first;
  const DixonColesModel& model = it->second;
  if (model.empty()) return std::nullopt;
  auto [lh, la] = model.lambdas(home_canon, away_canon);
  return DcLambda{lh, la, model.rho(), model.match_count(), competition};
}

LambdaOverrideFn dc_lambda_override(DcLambdaSource& source, const std::string& today, std::optional<DcLambda>* last) {
  return [&source, today, last](const std::string& competition, const std::string& home, const std::string& away,
                                const std::string& day) -> std::optional<std::pair<double, double>> {
    std::optional<DcLambda> fit = source.lambdas(competition, home, away, day.empty() ? today : day);
    if (last) *last = fit;
    if (!fit) return std::nullopt;
    return std::pair{fit->home_lambda, fit->away_lambda};
  };
}

}  // namespace corvane
