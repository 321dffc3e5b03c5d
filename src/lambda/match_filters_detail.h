#pragma once
// Row helpers shared by the filters and the ticket texts.
// Included only by the lambda/ units that rank rows and their tests.
#include "lambda/match_filters.h"

namespace corvane {

Rows _usable(const Rows& rows);
Probs1x2 _p1x2(const MatchRow& row);

}  // namespace corvane
