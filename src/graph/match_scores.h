#pragma once
// Reading the score fields of a stored match. Scores are kept as the graph file
// holds them (a number or a text of digits), so every reader decides the same way.
#include <functional>
#include <string>
#include <vector>

#include "base/json_file.h"

namespace corvane {

// Maps any spelling of a club to its canonical name. An empty function stands
// for the process-wide team-name normalizer.
using NameNormalizeFn = std::function<std::string(const std::string&)>;

// The given function, or the process-wide normalizer when it is empty.
std::string normalize_with(const NameNormalizeFn& normalize, const std::string& name);

// The fields of a stored match that the analysis reads, as plain values: the
// analysis reads thousands of matches a day and needs none of the rest.
struct PastMatch {
  std::string date;            // "" when absent or not text
  std::string home_team_name;  // as text ("" when absent or null)
  std::string away_team_name;
  std::string league;  // `competition_name` when not empty, else `league_name`
  ojson home_score;    // as stored; null when absent
  ojson away_score;
  bool operator==(const PastMatch&) const = default;
};
PastMatch past_match_of(const ojson& match);
std::vector<PastMatch> past_matches_of(const std::vector<ojson>& matches);

// True when both `home_score` and `away_score` are present and not null.
bool has_both_scores(const ojson& match);
inline bool has_both_scores(const PastMatch& m) { return !m.home_score.is_null() && !m.away_score.is_null(); }

// A score as a whole number: a number is cut toward zero, a text must be a whole
// decimal number. Anything else throws std::runtime_error naming the value.
long long read_whole_score(const ojson& value);

// A score as stored, for display: numbers without a fraction print as whole
// numbers, texts as they are; `missing` for an absent or null value.
std::string stored_score_text(const ojson& value, const std::string& missing = "?");

}  // namespace corvane
