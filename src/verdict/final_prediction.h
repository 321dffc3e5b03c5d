#pragma once
// The verdict of one match: every reading folded into a direction, a confidence
// grade, summary lines per signal and an ordered list of warnings.
#include "base/json_file.h"

namespace corvane {

// What the verdict reads, by name. The records are those the analysis archives;
// signal records that are absent, empty or not records count as empty.
struct VerdictInputs {
  ojson blended{};       // the blended grid's record plus divergence, model_weight, market_weight
  ojson market{};        // {implied_probs, implied_lambdas}
  ojson model{};         // the model's own grid probabilities {home, draw, away}, percent
  ojson context{};       // the meetings of the two clubs
  ojson home_quality{};  // DataQuality records
  ojson away_quality{};
  ojson handicap{};  // the goal line as given; null when there is none
  ojson handicap_sim{};
  ojson psychology{};
  ojson handicap_intent{};
  ojson league_trap{};
  ojson half_full{};
  ojson total_tactics{};
  double market_confidence = 0.0;  // spread of the implied shares
};

// The gap between model and market the verdict names: gaps of at least this
// many percentage points in one outcome, with real odds and fair data.
inline constexpr double MODEL_MARKET_GAP_POINTS = 10.0;

ojson _make_final_prediction(const VerdictInputs& in);

}  // namespace corvane
