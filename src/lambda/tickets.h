#pragma once
// Ticket texts (出号): pass combinations per play from the day's rows, within
// the official limits, with the rows that did not fit as candidates.
#include <string>
#include <string_view>
#include <vector>

#include "lambda/match_row.h"

namespace corvane {

// Modes: "score_hot", "had", "draw", "ttg", "deep_hc"; any other text gives
// the handicap kind under an empty title. `n` (options per match for score
// picks) is clamped to 1..4. The text carries no footer.
std::string build_ticket_text(const std::vector<MatchRow>& rows, std::string_view mode, int n = 3);

}  // namespace corvane
