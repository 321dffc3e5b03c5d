#pragma once
// The betting market brought into the model: implied outcome probabilities and
// margin from the win/draw/loss odds, a market λ pair, the weighted blend of the
// model and market λ, and the handicap pool read on the blended score grid.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "base/odds.h"

namespace corvane {

// A pool's win/draw/lose prices as usable prices (0 where a price is missing or unusable).
struct OddsTriple {
  double win = 0;
  double draw = 0;
  double lose = 0;
  // All three above 0.
  bool priced() const { return win > 0 && draw > 0 && lose > 0; }
};
// The prices of a feed's pool record (number or text values); nullopt when the
// record is no object or empty.
std::optional<OddsTriple> read_odds_triple(const ojson& pool);

// {home, draw, away, water_rate}: fractions, 4 decimals.
struct ImpliedProbs {
  double home = 0.33;
  double draw = 0.34;
  double away = 0.33;
  std::optional<double> water_rate;  // the book's margin; none for the stand-in shares
  ojson to_json() const;
};

// {home_lambda, away_lambda}.
struct ImpliedLambdas {
  double home_lambda = 1.0;
  double away_lambda = 1.0;
  ojson to_json() const;
};

// The market entry of an analysis: {implied_probs, implied_lambdas}.
struct MarketReading {
  ImpliedProbs implied_probs;
  ImpliedLambdas implied_lambdas;
  // Real odds leave their margin in the shares; the stand-in shares carry none.
  bool from_odds() const { return implied_probs.water_rate.has_value(); }
  ojson to_json() const;
};

// The shares of the prices; {0.33, 0.34, 0.33} without water_rate when there are
// no odds or no usable home-win price.
ImpliedProbs implied_probability_from_odds(const std::optional<OddsTriple>& odds);

// The pair whose score grid gives the implied home and away shares (0.33 for a
// share of 0), clamped into [0.2, 4.0], 2 decimals.
ImpliedLambdas implied_lambda_from_odds(const ImpliedProbs& probs);
// The same from the handicap pool's shares, read on the score shifted by its
// goal `line` (see solve_market_lambdas).
ImpliedLambdas implied_lambda_from_handicap(const ImpliedProbs& probs, double line);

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

// The blended λ pair and how it was weighed.
struct Blend {
  double home_lambda = 0;
  double away_lambda = 0;
  double model_weight = 0;
  double market_weight = 0;
  double water_rate = 0;
  double market_confidence = 0;
  double conf_adjust = 0;
  double divergence = 0;
  ojson to_json() const;
};

Blend blend_lambdas(double model_home, double model_away, double market_home, double market_away,
                    const std::string& data_quality_home, const std::string& data_quality_away,
                    double water_rate = 0.08, double market_confidence = 0.0);

// The blend when there is no market to read: the model λ alone (weight 1.0),
// no adjustment and no divergence; margin and confidence recorded as passed.
Blend model_only_blend(double model_home, double model_away, double water_rate, double market_confidence);

// Label and percent pairs ("1:0", 12.3), written as [label, percent] arrays.
using LabelledShares = std::vector<std::pair<std::string, double>>;

// The handicap pool read on a score grid.
struct HandicapSim {
  double home_win = 0;  // fractions, 4 decimals
  double draw = 0;
  double away_win = 0;
  double win_percent = 0;  // percent, 1 decimal
  double draw_percent = 0;
  double away_percent = 0;
  LabelledShares virtual_scores;  // the five likeliest shifted scores, percent
  std::string favored;            // "主", "平" or "客"
  double handicap = 0;            // the goal line
  ojson to_json() const;
};

// Handicap outcome of every score of `scores` ("h:a" -> probability) on the goal
// line; nullopt when there is nothing to read.
std::optional<HandicapSim> simulate_handicap_scores(const LabelledShares& scores, double line);

}  // namespace corvane
