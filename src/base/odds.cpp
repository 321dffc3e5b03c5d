/*
 * Reads bookmaker prices from JSON values that may be numbers or numeric text, treating anything
 * unreadable or non-positive as 0. implied_shares then turns three prices into shares that sum to
 * 1, plus the raw sum of the inverses.
 */
#include "base/odds.h"

#include <cmath>
#include <string>

#include "base/json_file.h"
#include "base/numbers.h"

namespace corvane {

std::optional<double> json_number_or_text(const ojson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_number(value.get_ref<const std::string&>());
  return std::nullopt;
}

double read_odds_value(const ojson& value) {
  double v = json_number_or_text(value).value_or(0.0);
  // A negative or non-finite price is no price: it would give a negative share.
  return (std::isfinite(v) && v > 0.0) ? v : 0.0;
}

double odds_price(const ojson& record, const char* key) {
  // find on a non-object returns end, so that case also reads as 0.
  auto it = record.find(key);
  return it == record.end() ? 0.0 : read_odds_value(*it);
}

// out is written even when a non-finite number makes the result false; parse_number already
// refuses non-finite text.
bool read_goal_line(const ojson& handicap, double& out) {
  if (handicap.is_number()) {
    out = handicap.get<double>();
    return std::isfinite(out);
  }
  if (handicap.is_string()) {
    if (auto v = parse_number(handicap.get_ref<const std::string&>())) {
      out = *v;
      return true;
    }
  }
  return false;
}

ImpliedShares implied_shares(double win, double draw, double lose) {
  auto inv = [](double x) { return x > 0.0 ? 1.0 / x : 0.0; };
  const double s = inv(win) + inv(draw) + inv(lose);
  return {inv(win) / s, inv(draw) / s, inv(lose) / s, s};
}

}  // namespace corvane
