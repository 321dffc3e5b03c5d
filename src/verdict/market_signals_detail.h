#pragma once
// Inside the market signals: for the verdict's units and their tests only.
#include <optional>
#include <string>
#include <vector>

#include "graph/match_scores.h"
#include "verdict/market_signals.h"

namespace corvane::signals_detail {

// Trap records from the two clubs' form profiles.
std::vector<Trap> detect_team_coldspots(const std::string& league_name, const std::optional<TeamProfile>& home_profile,
                                        const std::optional<TeamProfile>& away_profile, double draw_percent);

// Form of the club over its last five scored matches (newest first in `matches`);
// nullopt when none is scored. Throws when a score does not read as a whole number.
std::optional<TeamProfile> profile_from_matches(const std::vector<PastMatch>& matches, const std::string& canonical,
                                                const NameNormalizeFn& normalize = nullptr);

}  // namespace corvane::signals_detail
