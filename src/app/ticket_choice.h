#pragma once
// Which rows each ticket kind of the window is made from, and the footer every
// window ticket carries.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/match_table_text.h"
#include "base/json_file.h"
#include "lambda/match_row.h"

namespace corvane {

// Viewer labels and ticket keys, in the viewer's order.
inline constexpr std::pair<std::string_view, std::string_view> TICKET_KINDS[] = {
    {"胜平负串", "had"}, {"比分串", "score_hot"}, {"平局串", "draw"},
    {"总进球串", "ttg"}, {"深让对照", "deep_hc"}, {"赛果对照", "compare"}};
// The five generated kinds, in the order they are made and stored.
inline constexpr std::string_view GENERATED_KINDS[] = {"had", "score_hot", "draw", "ttg", "deep_hc"};

// Key of a viewer label ("score_hot" for an unknown label) and label of a key ("比分串" when unknown).
std::string_view ticket_key_of(std::string_view label);
std::string_view ticket_label_of(std::string_view key);

// Two line breaks, the risk notice, a line break, "— " and the maker's credit line.
std::string ticket_footer();

// The rows a ticket button uses: `chosen` (selected or shown lines) narrowed by kind.
std::vector<MatchRow> rows_for_ticket(std::string_view mode, const std::vector<MatchRow>& chosen,
                                      const FilterArgs& filter);

// All five kinds from all rows (draw and deep_hc narrowed to 近乎 / 深让 rows),
// each with the footer. Keys in GENERATED_KINDS order.
ojson generate_all_tickets(const std::vector<MatchRow>& rows, int n, const FilterArgs& filter);

// Score options per match from the 每场比分数 text: 3 unless it is a whole number.
int pick_count(std::string_view text);

}  // namespace corvane
