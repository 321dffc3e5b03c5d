#pragma once
// The verdict of one match: every reading folded into a direction, a confidence
// grade, summary lines per signal and an ordered list of warnings.
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "graph/local_graph_storage.h"
#include "model/score_grid.h"
#include "verdict/market_blend.h"
#include "verdict/market_signals.h"
#include "verdict/match_context.h"

namespace corvane {

// What the verdict reads. A signal that did not apply is absent.
struct VerdictInputs {
  ScoreGrid blended;                       // the blended grid
  std::optional<Blend> blend;              // how it was weighed; absent: even weights
  std::optional<MarketReading> market;     // absent: no market entry at all
  std::optional<GridProbabilities> model;  // the model's own grid shares, percent
  MatchContext context;                    // the meetings of the two clubs
  DataQuality home_quality;
  DataQuality away_quality;
  std::optional<HandicapSim> handicap_sim;
  std::optional<PsychologyGap> psychology;
  std::optional<HandicapIntent> handicap_intent;
  std::optional<LeagueTrap> league_trap;
  std::optional<HalfFull> half_full;
  std::optional<TotalTactics> total_tactics;
  double market_confidence = 0.0;  // spread of the implied shares
};

struct FinalPrediction {
  std::string direction;   // "主胜", "平局", "客胜"
  std::string confidence;  // "高", "中", "低"
  GridProbabilities probabilities;
  LabelledShares top_scores;
  double expected_total = 0;
  std::string total_tip;
  std::string handicap_tip;
  std::optional<HandicapSim> handicap_sim;
  std::string handicap_intent_summary;
  std::string league_trap_summary;
  std::string half_full_summary;
  std::string total_tactics_summary;
  std::string psychology_summary;
  std::optional<PsychologyGap> psychology;
  bool model_market_agree = false;
  std::optional<std::string> market_direction;  // null without a market entry
  std::vector<std::string> warnings;
  double data_quality_avg = 0;  // 1 decimal
  double model_weight = 0.5;    // "blend_weight": {model, market}
  double market_weight = 0.5;
  ojson to_json() const;
};

// The gap between model and market the verdict names: gaps of at least this
// many percentage points in one outcome, with real odds and fair data.
inline constexpr double MODEL_MARKET_GAP_POINTS = 10.0;

FinalPrediction make_final_prediction(const VerdictInputs& in);

}  // namespace corvane
