#pragma once
// Which rows each ticket kind of the window is made from, and the footer every
// window ticket carries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_file.h"
#include "lambda/match_filters.h"
#include "lambda/match_row.h"
#include "lambda/tickets.h"

namespace corvane {

// Viewer labels, in the viewer's order: every kind, then the comparison.
std::vector<std::string> ticket_viewer_labels();
// Store key of a viewer label ("score_hot" for an unknown label) and label of a
// key ("比分串" when unknown).
std::string_view ticket_key_of(std::string_view label);
std::string_view ticket_label_of(std::string_view key);

// Two line breaks, the risk notice, a line break, "— " and the maker's credit line.
std::string ticket_footer();

// The rows a ticket button uses: `chosen` (selected or shown lines) narrowed by
// the kind's rule.
std::vector<MatchRow> rows_for_ticket(TicketKind kind, const std::vector<MatchRow>& chosen, const FilterArgs& filter);

// Every kind from all rows (narrowed by each kind's day rule), each with the
// footer, keys in TICKET_KINDS order.
ojson generate_all_tickets(const std::vector<MatchRow>& rows, int n, const FilterArgs& filter);

// Score options per match from the 每场比分数 text: 3 unless it is a whole number.
int pick_count(std::string_view text);

}  // namespace corvane
