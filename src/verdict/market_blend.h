#pragma once
// The betting market brought into the model: implied outcome probabilities and
// margin from the win/draw/loss odds, a market λ pair, the weighted blend of the
// model and market λ, and the handicap pool read on the blended score grid.
#include <string>

#include "base/json_fwd.h"
#include "base/odds.h"

namespace corvane {

// {home, draw, away, water_rate}, 4 decimals; {0.33, 0.34, 0.33} without
// water_rate when the odds give no usable home-win price.
ojson implied_probability_from_odds(const ojson& odds);

// {home_lambda, away_lambda}: the pair whose score grid gives the implied home
// and away shares (0.33 when missing), clamped into [0.2, 4.0], 2 decimals.
ojson implied_lambda_from_odds(const ojson& probs);
// The same from the handicap pool's shares, read on the score shifted by its
// goal `line` (see solve_market_lambdas).
ojson implied_lambda_from_handicap(const ojson& probs, double line);

struct Lambdas {
  double home = 0;
  double away = 0;
};
// λh, λa > 0 with P(home > away) = home and P(home < away) = away on the
// independent Poisson grid over 0..10 goals a side, renormalised; neither
// clamped nor rounded. With a goal `line` (the handicap pool's, negative when
// the home side gives goals) the shares are those of the shifted score: home
// wins when its goals plus the line beat the away goals. A market that no grid
// reproduces (a draw share of 0, or smaller than any grid has) gives the
// nearest pair found.
Lambdas solve_market_lambdas(double home, double away, double line = 0.0);

// {home_lambda, away_lambda, model_weight, market_weight, water_rate,
//  market_confidence, conf_adjust, divergence}.
ojson blend_lambdas(double model_home, double model_away, double market_home, double market_away,
                    const std::string& data_quality_home, const std::string& data_quality_away,
                    double water_rate = 0.08, double market_confidence = 0.0);

// The blend when there is no market to read: the model λ alone (weight 1.0),
// no adjustment and no divergence; margin and confidence recorded as passed.
ojson model_only_blend(double model_home, double model_away, double water_rate, double market_confidence);

// Handicap outcome of every score of `scores` ("h:a" -> probability) on the goal
// line `handicap` (a number, or a text that reads as one); an empty record when
// there is nothing to read.
ojson simulate_handicap_scores(const ojson& scores, const ojson& handicap);

}  // namespace corvane
