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

// True when both `home_score` and `away_score` are present and not null.
bool has_both_scores(const ojson& match);

// A score as a whole number: a number is cut toward zero, a text must be a whole
// decimal number. Anything else throws std::runtime_error naming the value.
long long read_whole_score(const ojson& value);

// A score as stored, for display: numbers without a fraction print as whole
// numbers, texts as they are; `missing` for an absent or null value.
std::string stored_score_text(const ojson& value, const std::string& missing = "?");

}  // namespace corvane
