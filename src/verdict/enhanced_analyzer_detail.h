#pragma once
// Inside the analyzer: for its unit and its tests only.
#include <optional>

#include "base/json_file.h"

namespace corvane {

// The odds record analyze_matches reads: odds_data when not empty, else the
// win/draw/lose of match_data's spf_odds (or odds) when all three are above 0.
std::optional<ojson> _select_match_odds(const ojson& odds_data, const ojson& match_data);

}  // namespace corvane
