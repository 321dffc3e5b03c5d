#include "model/dc_lambda_source.h"

#include "graph/match_scores.h"

namespace corvane {

DcLambdaSource::DcLambdaSource(LocalGraphStorage& store, DcOptions options) : store_(store), options_(options) {}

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

std::optional<DcLambda> DcLambdaSource::lambdas(const std::string& competition, const std::string& home_canon,
                                                const std::string& away_canon, const std::string& day) {
  std::optional<int> d = day_number(day);
  if (!d || competition.empty()) return std::nullopt;
  auto key = std::make_pair(competition, *d);
  auto it = fits_.find(key);
  if (it == fits_.end()) it = fits_.emplace(key, DixonColesModel::fit(matches_of(competition), *d, options_)).first;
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
