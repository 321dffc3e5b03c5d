#pragma once
// Reading prices and goal lines out of feed and stored records, and the shares
// a 1X2 price triple implies. Every unit that reads odds goes through these.
#include <optional>

#include "base/json_fwd.h"

namespace corvane {

// A number, or a text that reads as one; nullopt for anything else.
std::optional<double> json_number_or_text(const ojson& value);

// An odds value as a usable price: a finite number above 0 (texts are read);
// 0 for anything else.
double read_odds_value(const ojson& value);

// The usable price under `key` of `record` (0 when missing or unusable).
double odds_price(const ojson& record, const char* key);

// A goal line as given: a number or a text that reads as one.
bool read_goal_line(const ojson& handicap, double& out);

// The outcome shares a win/draw/loss price triple implies, before rounding: each
// price's inverse over the sum of inverses (a price of 0 or less has no share).
struct ImpliedShares {
  double home = 0;
  double draw = 0;
  double away = 0;
  double inverse_sum = 0;  // 1 + the book's margin
};
ImpliedShares implied_shares(double win, double draw, double lose);

}  // namespace corvane
