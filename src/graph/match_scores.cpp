/*
 * Reads a stored match record into a PastMatch, turning each score value into an optional goal
 * count and keeping the first unreadable score as a fault that check_score later raises.
 */
#include "graph/match_scores.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/json_values.h"
#include "base/numbers.h"
#include "names/team_name_normalizer.h"

namespace corvane {

std::string normalize_with(const NameNormalizeFn& normalize, const std::string& name) {
  // An empty function falls back to normalize_team_name.
  return normalize ? normalize(name) : normalize_team_name(name);
}

void PastMatch::check_score() const {
  if (!score_fault.empty()) throw std::runtime_error(score_fault);
}

std::string PastMatch::score_text() const {
  auto side = [](const std::optional<int>& g) { return g ? std::to_string(*g) : std::string("?"); };
  return side(home_goals) + "-" + side(away_goals);
}

void read_stored_goals(const ojson& value, std::optional<int>& goals, std::string& fault) {
  // Resetting first means a null value leaves the side with no goals and no fault.
  goals.reset();
  if (value.is_null()) return;
  std::optional<long long> n;
  if (value.is_number_integer()) {
    n = value.get<long long>();
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    // Floats are cut toward zero; the 9e18 bound keeps the cast within long long, and NaN or
    // infinity is unreadable.
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) n = static_cast<long long>(std::trunc(d));
  } else if (value.is_string()) {
    n = parse_int(value.get_ref<const std::string&>());
  }
  // Readable numbers outside the int range also count as faults.
  if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max()) {
    goals = static_cast<int>(*n);
    return;
  }
  goals = 0;
  // The faulted side holds 0, and only the first fault is kept, so an unreadable home score's
  // message wins over the away score's.
  if (fault.empty()) fault = "比分无法读取: " + value.dump();
}

PastMatch past_match_of(const ojson& match) {
  PastMatch h;
  // A non-object record gives a default PastMatch with empty texts and no scores.
  if (!match.is_object()) return h;
  h.date = json_str(match, "date");
  h.home_team_name = json_text(json_member(match, "home_team_name"));
  h.away_team_name = json_text(json_member(match, "away_team_name"));
  h.league = json_str(match, "competition_name");
  if (h.league.empty()) h.league = json_str(match, "league_name");
  read_stored_goals(json_member(match, "home_score"), h.home_goals, h.score_fault);
  read_stored_goals(json_member(match, "away_score"), h.away_goals, h.score_fault);
  return h;
}

}  // namespace corvane
