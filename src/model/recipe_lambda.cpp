/*
 * Builds the recipe's raw Poisson estimate from the two sides' recent matches, and writes it to
 * JSON and reads it back through one field table. The most frequent competition across both
 * samples is passed to `scale`, which returns the goal average and home factor. Each side's goals
 * scored and conceded per match are divided by half that average, and regularize_index shrinks the
 * result into attack and defence indexes. The home λ is home attack × away defence × half average
 * × home factor. The away λ is the same product from the other side, without the home factor. Both
 * are clamped to LAMBDA_MIN ... LAMBDA_MAX.
 */
#include "model/recipe_lambda.h"

#include <algorithm>
#include <string_view>

#include "base/json_fields.h"
#include "base/json_values.h"
#include "base/numbers.h"
#include "model/league_profiles.h"

namespace corvane {

namespace {

// One entry per RawPoisson member, shared by to_json and raw_poisson_from_json so both directions
// use the same keys. A member added to the struct must also get an entry here, or it is neither
// written nor read.
const JsonField<RawPoisson> RAW_POISSON_FIELDS[] = {
    json_field<&RawPoisson::home_lambda>("home_lambda"),
    json_field<&RawPoisson::away_lambda>("away_lambda"),
    json_field<&RawPoisson::home_attack_index>("home_attack_index"),
    json_field<&RawPoisson::home_defense_index>("home_defense_index"),
    json_field<&RawPoisson::away_attack_index>("away_attack_index"),
    json_field<&RawPoisson::away_defense_index>("away_defense_index"),
    json_field<&RawPoisson::home_match_count>("home_match_count"),
    json_field<&RawPoisson::away_match_count>("away_match_count"),
    json_field<&RawPoisson::league_avg_goals>("league_avg_goals"),
    json_field<&RawPoisson::ha_factor>("ha_factor"),
    json_field<&RawPoisson::dominant_league>("dominant_league"),
};

}  // namespace

ojson to_json(const RawPoisson& r) { return write_json_fields(r, RAW_POISSON_FIELDS); }

// Every member starts at its RawPoisson default before read_json_fields is applied.
RawPoisson raw_poisson_from_json(const ojson& j) {
  RawPoisson r;
  read_json_fields(j, r, RAW_POISSON_FIELDS);
  return r;
}

RawPoisson recipe_raw_poisson(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                              const std::string& home_canon, const std::string& away_canon,
                              const CanonicalFn& canonical, const LeagueScaleFn& scale) {
  // Dominant league: most frequent competition over both samples, first met on ties.
  std::vector<std::pair<std::string_view, int>> counts;
  // The counts are kept in a vector searched linearly so that first-appearance order survives,
  // which the tie rule below relies on. The views point into the match vectors, which outlive
  // counts. Matches with an empty league name are not counted.
  for (const auto* list : {&home_matches, &away_matches})
    for (const auto& m : *list) {
      const std::string& name = m.league;
      if (name.empty()) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
      if (it == counts.end())
        counts.emplace_back(name, 1);
      else
        ++it->second;
    }
  std::string dominant;
  int best = 0;
  // Strict > keeps the earlier competition on a tie: counts A:3, B:3 pick A. With no named
  // competition at all, dominant stays empty and is passed to scale as it is.
  for (const auto& [name, n] : counts)
    if (n > best) {
      best = n;
      dominant = name;
    }

  const LeagueScale league = scale(dominant);
  const double avg = league.avg_goals;
  const double ha = league.ha_factor;
  // Indexes are relative to one side's share of the league's total goals, so an
  // average side sits at 1.0 like the prior and an unknown team.
  const double side_avg = avg / 2.0;

  struct Sample {
    int n = 0;
    long long scored = 0;
    long long conceded = 0;
  };
  // check_score runs before the goals are dereferenced. A match counts the side as home only when
  // the canonical home name equals canon; any other match counts it as the away side.
  auto sample = [&](const std::vector<PastMatch>& matches, const std::string& canon) {
    Sample s;
    for (const auto& m : matches) {
      if (!m.scored()) continue;
      m.check_score();
      long long hs = *m.home_goals;
      long long as = *m.away_goals;
      bool at_home = canonical(m.home_team_name) == canon;
      s.scored += at_home ? hs : as;
      s.conceded += at_home ? as : hs;
      ++s.n;
    }
    return s;
  };
  Sample h = sample(home_matches, home_canon);
  Sample a = sample(away_matches, away_canon);

  // Goals per match over side_avg. An average of 2.6 gives side_avg 1.3, so 13 goals in 5 matches
  // is 2.6 / 1.3 = 2.0. An empty sample gives 1.0, and regularize_index then returns its default
  // league_avg of 1.0.
  auto rate = [&](long long goals, int n) { return n > 0 ? (static_cast<double>(goals) / n) / side_avg : 1.0; };
  double home_attack = regularize_index(rate(h.scored, h.n), h.n);
  double home_defense = regularize_index(rate(h.conceded, h.n), h.n);
  double away_attack = regularize_index(rate(a.scored, a.n), a.n);
  double away_defense = regularize_index(rate(a.conceded, a.n), a.n);

  // Example: home attack 1.2, away defence 1.1, side_avg 1.3 and ha 1.08 give 1.2 × 1.1 × 1.3 ×
  // 1.08 ≈ 1.853, which is within range. Clamping happens on the unrounded value.
  double home_lambda = std::clamp(home_attack * away_defense * side_avg * ha, LAMBDA_MIN, LAMBDA_MAX);
  double away_lambda = std::clamp(away_attack * home_defense * side_avg, LAMBDA_MIN, LAMBDA_MAX);

  // The λ values and indexes are rounded only here, after clamping. avg and ha are stored exactly
  // as scale returned them.
  RawPoisson r;
  r.home_lambda = round_to(home_lambda, 2);
  r.away_lambda = round_to(away_lambda, 2);
  r.home_attack_index = round_to(home_attack, 2);
  r.home_defense_index = round_to(home_defense, 2);
  r.away_attack_index = round_to(away_attack, 2);
  r.away_defense_index = round_to(away_defense, 2);
  r.home_match_count = h.n;
  r.away_match_count = a.n;
  r.league_avg_goals = avg;
  r.ha_factor = ha;
  r.dominant_league = dominant;
  return r;
}

}  // namespace corvane
