#pragma once
// The market's λ pair for a match the graph cannot read: the score grid whose
// outcome shares reproduce the odds, as the one-match analyzer reads them.
#include <optional>

#include "base/json_fwd.h"
#include "lambda/lambda_source.h"

namespace corvane {

struct MarketLambdas {
  double home = 0;  // 2 decimals, within [0.2, 4.0]
  double away = 0;
  LambdaSource source;  // odds, with the pool read
};

// From the win/draw/loss odds when all three prices are usable; else from the
// handicap pool's at a whole `goal_line` (its result is the win/draw/loss of the
// score shifted by the line); nullopt with neither.
std::optional<MarketLambdas> market_lambdas(const ojson& had, const ojson& hhad, std::optional<double> goal_line);

}  // namespace corvane
