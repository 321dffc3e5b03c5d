#pragma once
// Row helpers shared by the filters and the ticket texts.
// Included only by the lambda/ units that rank rows and their tests.
#include "lambda/match_filters.h"

namespace corvane {

Rows usable_rows(const Rows& rows);
Probs1x2 p1x2_of(const MatchRow& row);

}  // namespace corvane
