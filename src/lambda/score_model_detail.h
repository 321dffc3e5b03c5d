#pragma once
// Internal steps of the score model, shared by the ticket texts and the filters.
// Included only by lambda/ units and their tests.
#include <string>
#include <vector>

#include "lambda/score_model.h"

namespace corvane {

// P(k goals) for a mean of lambda; 1 for k = 0 when lambda <= 0.
double pois(int k, double lambda);

// The summed probability of the level scores.
double draw_prob(const std::vector<ScoreProb>& scores);

// Labels joined by two blanks, optionally with "label 13%"; "—" when empty.
std::string fmt_picks(const std::vector<TicketPick>& picks, bool with_pct);
std::string fmt_picks(const std::vector<ScoreProb>& picks, bool with_pct);

}  // namespace corvane
