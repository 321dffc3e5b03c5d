#pragma once
// Inside the market signals: for the verdict's units and their tests only.
#include <string>
#include <vector>

#include "base/json_file.h"
#include "graph/match_scores.h"

namespace corvane {

// Trap records from the two clubs' form profiles.
ojson _detect_team_coldspots(const std::string& league_name, const ojson& home_profile, const ojson& away_profile,
                             const ojson& model_probs);

// Form of the club over its last five scored matches (newest first in `matches`).
// Throws when a score does not read as a whole number.
ojson _profile_from_matches(const std::vector<PastMatch>& matches, const std::string& canonical,
                            const NameNormalizeFn& normalize = nullptr);

}  // namespace corvane
