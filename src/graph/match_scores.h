#pragma once
// A stored match as the analysis reads it: made once where the store hands it
// out, so that no reader above parses a score again.
#include <functional>
#include <optional>
#include <string>

#include "base/json_fwd.h"

namespace corvane {

// Maps any spelling of a club to its canonical name. An empty function stands
// for the process-wide team-name normalizer.
using NameNormalizeFn = std::function<std::string(const std::string&)>;

// The given function, or the process-wide normalizer when it is empty.
std::string normalize_with(const NameNormalizeFn& normalize, const std::string& name);

// The fields of a stored match that the analysis reads, as plain values: the
// analysis reads thousands of matches a day and needs none of the rest. (The
// graph's match records hold no half-time score.)
struct PastMatch {
  std::string date;            // "" when absent or not text
  std::string home_team_name;  // as text ("" when absent or null)
  std::string away_team_name;
  std::string league;  // `competition_name` when not empty, else `league_name`
  // Full-time goals: a stored number cut toward zero, or a text of a whole
  // number; none when the score is absent or null (unplayed).
  std::optional<int> home_goals;
  std::optional<int> away_goals;
  // Set when a stored score is neither ("比分无法读取: <value>"); its side then holds 0.
  std::string score_fault;
  bool operator==(const PastMatch&) const = default;

  // Both scores stored.
  bool scored() const { return home_goals.has_value() && away_goals.has_value(); }
  // Throws std::runtime_error with score_fault when a stored score did not read.
  void check_score() const;
  // "h-a", "?" for a side without a score.
  std::string score_text() const;
};

// The record of a stored match (a Match node's properties, or a match record
// of the store); home_team_name / away_team_name as given there.
PastMatch past_match_of(const ojson& match);

// The goals of a stored score value into `goals` (none for null), or the fault into `fault`.
void read_stored_goals(const ojson& value, std::optional<int>& goals, std::string& fault);

}  // namespace corvane
