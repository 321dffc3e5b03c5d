#include "lambda/market_lambda.h"

#include <cmath>

#include "base/json_file.h"
#include "base/json_values.h"
#include "base/odds.h"
#include "verdict/market_blend.h"

namespace corvane {

namespace {

// A pool is on sale when all three prices are; one price alone is no market.
bool priced(const ojson& pool) {
  return pool.is_object() && odds_price(pool, "win") > 0 && odds_price(pool, "draw") > 0 &&
         odds_price(pool, "lose") > 0;
}

MarketLambdas from_pair(const ImpliedLambdas& pair, LambdaSource source) {
  return {pair.home_lambda, pair.away_lambda, std::move(source)};
}

}  // namespace

std::optional<MarketLambdas> market_lambdas(const ojson& had, const ojson& hhad, std::optional<double> goal_line) {
  LambdaSource source{LambdaSourceKind::odds, 0, "", std::nullopt};
  if (priced(had)) {
    source.pool = "had";
    return from_pair(implied_lambda_from_odds(implied_probability_from_odds(read_odds_triple(had))), source);
  }
  // A half line has no draw: its two shares would fix only one number.
  if (goal_line && std::trunc(*goal_line) == *goal_line && priced(hhad)) {
    source.pool = "hhad";
    source.goal_line = goal_line;
    return from_pair(implied_lambda_from_handicap(implied_probability_from_odds(read_odds_triple(hhad)), *goal_line),
                     source);
  }
  return std::nullopt;
}

}  // namespace corvane
