#pragma once
// The verdict of one match: every reading folded into a direction, a confidence
// grade, summary lines per signal and an ordered list of warnings.
#include "base/json_file.h"

namespace corvane {

// Signal records that are absent, empty or not records count as empty.
// `adjusted` and `water_rate` are accepted and play no part.
ojson _make_final_prediction(const ojson& adjusted, const ojson& blended, const ojson& market,
                             const ojson& context, const ojson& home_q, const ojson& away_q,
                             const ojson& handicap = nullptr, double water_rate = 0.08,
                             const ojson& handicap_sim = nullptr, const ojson& psych = nullptr,
                             const ojson& hc_intent = nullptr, const ojson& league_trap = nullptr,
                             const ojson& half_full = nullptr, const ojson& total_tactics = nullptr,
                             double market_confidence = 0.0);

}  // namespace corvane
