#pragma once
// Market-reading signals that the verdict turns into warnings: where the market
// runs ahead of the model, what the handicap pool says about the favourite
// covering, known competition traps and club-level cold spots.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "graph/match_scores.h"

namespace corvane {

struct LeagueTrapRule {
  std::vector<std::string> keys;
  std::string trap;
  std::string desc;
  std::string risk;
};

extern const std::array<LeagueTrapRule, 11> LEAGUE_TRAP_RULES;

// model_probs_pct: blended {home, draw, away} in percent; market_probs: implied
// probabilities as fractions. water_rate is accepted and plays no part.
ojson analyze_psychology_gap(const ojson& model_probs_pct, const ojson& market_probs, double water_rate = 0.08);

// {intent, wear_score, gap_home, keep_rate, detail, risk}; an empty record when
// either odds triple is missing or unusable. handicap only feeds the text.
ojson analyze_handicap_intent(const ojson& odds_data, const ojson& hhad_odds, const ojson& handicap = nullptr);

// {traps, trap_warning, top_risk}; an empty record when nothing matched.
ojson analyze_league_trap(const std::string& league_name, const ojson& model_probs_pct,
                          std::optional<double> draw_pct = std::nullopt, const ojson& home_profile = nullptr,
                          const ojson& away_profile = nullptr);

}  // namespace corvane
