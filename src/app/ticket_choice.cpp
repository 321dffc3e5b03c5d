/*
 * Maps between the ticket viewer's labels and the store keys, and builds ticket texts from rows
 * using each kind's row rules in TICKET_KINDS. An unknown label or key falls back to the score_hot
 * kind. The comparison view has its own label and key outside TICKET_KINDS, and is checked first
 * in both directions.
 */
#include "app/ticket_choice.h"

#include "app/app_info.h"
#include "base/numbers.h"

namespace corvane {

std::vector<std::string> ticket_viewer_labels() {
  std::vector<std::string> labels;
  for (const auto& info : TICKET_KINDS) labels.emplace_back(info.label);
  labels.emplace_back(COMPARE_LABEL);
  return labels;
}

std::string_view ticket_key_of(std::string_view label) {
  if (label == COMPARE_LABEL) return COMPARE_KEY;
  for (const auto& info : TICKET_KINDS)
    if (info.label == label) return info.key;
  return ticket_kind_info(TicketKind::score_hot).key;
}

std::string_view ticket_label_of(std::string_view key) {
  if (key == COMPARE_KEY) return COMPARE_LABEL;
  if (std::optional<TicketKind> kind = parse_ticket_kind(key)) return ticket_kind_info(*kind).label;
  return ticket_kind_info(TicketKind::score_hot).label;
}

std::string ticket_footer() { return std::string("\n\n") + RISK_BRIEF + "\n— " + credit_line(); }

std::vector<MatchRow> rows_for_ticket(TicketKind kind, const std::vector<MatchRow>& chosen, const FilterArgs& f) {
  // A button uses the kind's chosen_rows rule over the selected or shown rows.
  return ticket_rows(ticket_kind_info(kind).chosen_rows, chosen, f);
}

// Each kind uses its day_rows rule over all rows rather than its chosen_rows rule. The footer is
// built once and appended to every text.
ojson generate_all_tickets(const std::vector<MatchRow>& rows, int n, const FilterArgs& f) {
  ojson tickets = ojson::object();
  const std::string footer = ticket_footer();
  for (const auto& info : TICKET_KINDS)
    tickets[std::string(info.key)] = build_ticket_text(ticket_rows(info.day_rows, rows, f), info.kind, n) + footer;
  return tickets;
}

int pick_count(std::string_view text) {
  auto n = parse_int(text);
  // Any text that parse_int rejects gives 3; a parsed value is not range-checked here.
  return n ? static_cast<int>(*n) : 3;
}

}  // namespace corvane
