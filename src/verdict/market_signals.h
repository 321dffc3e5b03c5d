#pragma once
// Market-reading signals that the verdict turns into warnings: where the market
// runs ahead of the model, what the handicap pool says about the favourite
// covering, known competition traps and club-level cold spots.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "model/score_grid.h"
#include "verdict/market_blend.h"

namespace corvane {

struct LeagueTrapRule {
  std::vector<std::string> keys;
  std::string trap;
  std::string desc;
  std::string risk;
};

extern const std::array<LeagueTrapRule, 11> LEAGUE_TRAP_RULES;

// One outcome of the psychology reading.
struct OutcomeGap {
  std::string outcome;  // "主胜", "平局", "客胜"
  double market_percent = 0;
  double model_percent = 0;
  double gap_percent = 0;  // market minus model
  std::string status;      // "正常", "过热", "过冷"
  ojson to_json() const;
};

// Where the market's shares run ahead of (overheated) or behind (undervalued) the model's.
struct PsychologyGap {
  OutcomeGap home, draw, away;  // "gaps": {home, draw, away}
  std::vector<std::string> overheated;
  std::vector<std::string> undervalued;
  bool cold_risk = false;
  std::string summary;
  ojson to_json() const;
};

// model_probs_pct: the blended outcome shares in percent; market_probs: the
// implied shares as fractions. water_rate is accepted and plays no part.
PsychologyGap analyze_psychology_gap(const GridProbabilities& model_probs_pct, const ImpliedProbs& market_probs,
                                     double water_rate = 0.08);

// What the handicap pool says about the favourite covering its line.
struct HandicapIntent {
  std::string intent;
  double wear_score = 0;
  double gap_home = 0;
  double keep_rate = 0;
  std::string detail;
  std::optional<std::string> risk;  // "赢球输盘", null when none
  ojson to_json() const;
};

// nullopt when either price triple is missing or unusable. handicap only feeds the text.
std::optional<HandicapIntent> analyze_handicap_intent(const std::optional<OddsTriple>& odds,
                                                      const std::optional<OddsTriple>& hhad_odds,
                                                      std::optional<double> handicap = std::nullopt);

struct Trap {
  std::string trap;
  std::string desc;
  std::string risk;  // "高", "中", "低"
  ojson to_json() const;
};

struct LeagueTrap {
  std::vector<Trap> traps;
  std::string trap_warning;
  std::string top_risk;
  ojson to_json() const;
};

// A club's form over its last five scored matches.
struct TeamProfile {
  int matches_count = 0;
  double win_rate = 0;            // 2 decimals
  std::vector<std::string> form;  // "胜" / "平" / "负", oldest first
  std::string canonical;
};

// nullopt when nothing matched. A club without a profile has no scored match.
std::optional<LeagueTrap> analyze_league_trap(const std::string& league_name, const GridProbabilities& model_probs_pct,
                                              std::optional<double> draw_pct = std::nullopt,
                                              const std::optional<TeamProfile>& home_profile = std::nullopt,
                                              const std::optional<TeamProfile>& away_profile = std::nullopt);

}  // namespace corvane
