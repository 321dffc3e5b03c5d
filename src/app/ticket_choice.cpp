#include "app/ticket_choice.h"

#include "app/app_info.h"
#include "base/numbers.h"
#include "lambda/match_filters.h"
#include "lambda/tickets.h"

namespace corvane {

namespace {

std::vector<MatchRow> passing(const std::vector<MatchRow>& rows, std::string_view mode, const FilterArgs& f) {
  std::vector<MatchRow> out;
  for (const auto& r : rows)
    if (match_filter(r, mode, f.band, f.threshold)) out.push_back(r);
  return out;
}

std::vector<MatchRow> or_all(std::vector<MatchRow> kept, const std::vector<MatchRow>& all) {
  return kept.empty() ? all : kept;
}

}  // namespace

std::string_view ticket_key_of(std::string_view label) {
  for (auto [l, k] : TICKET_KINDS)
    if (l == label) return k;
  return "score_hot";
}

std::string_view ticket_label_of(std::string_view key) {
  for (auto [l, k] : TICKET_KINDS)
    if (k == key) return l;
  return "比分串";
}

std::string ticket_footer() { return std::string("\n\n") + RISK_BRIEF + "\n— " + credit_line(); }

std::vector<MatchRow> rows_for_ticket(std::string_view mode, const std::vector<MatchRow>& chosen, const FilterArgs& f) {
  if (mode == "had") {
    std::vector<MatchRow> kept;
    for (const auto& r : chosen)
      if (match_filter(r, "主强", f.band, f.threshold) || match_filter(r, "客强", f.band, f.threshold))
        kept.push_back(r);
    if (kept.size() < 2) {
      kept.clear();
      for (const auto& r : chosen)
        if (r.summary && (r.summary->dir == "主" || r.summary->dir == "客")) kept.push_back(r);
    }
    return or_all(std::move(kept), chosen);
  }
  if (mode == "draw") return or_all(passing(chosen, "近乎", f), chosen);
  if (mode == "deep_hc") return or_all(passing(chosen, "深让", f), chosen);
  if (mode == "ttg") {
    std::vector<MatchRow> big = passing(chosen, "大球", f);
    std::vector<MatchRow> small = passing(chosen, "小球", f);
    if (f.mode == "小球") return or_all(std::move(small), chosen);
    if (f.mode == "大球" || (!big.empty() && small.empty())) return or_all(std::move(big), chosen);
    return chosen;
  }
  return chosen;
}

ojson generate_all_tickets(const std::vector<MatchRow>& rows, int n, const FilterArgs& f) {
  ojson tickets = ojson::object();
  const std::string footer = ticket_footer();
  for (std::string_view key : GENERATED_KINDS) {
    std::vector<MatchRow> use;
    if (key == "draw") {
      use = or_all(passing(rows, "近乎", f), rows);
    } else if (key == "deep_hc") {
      use = or_all(passing(rows, "深让", f), rows);
    } else {
      use = rows;
    }
    tickets[std::string(key)] = build_ticket_text(use, key, n) + footer;
  }
  return tickets;
}

int pick_count(std::string_view text) {
  auto n = parse_int(text);
  return n ? static_cast<int>(*n) : 3;
}

}  // namespace corvane
