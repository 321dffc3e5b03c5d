#pragma once
// Ticket texts (出号): pass combinations per play from the day's rows, within
// the official limits, with the rows that did not fit as candidates.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lambda/match_filters.h"
#include "lambda/match_row.h"

namespace corvane {

enum class TicketKind { had, score_hot, draw, ttg, deep_hc };

// Which of the given rows a kind is made from; each rule keeps every row when
// none pass it.
enum class TicketRows {
  all,
  direction,  // 主强 / 客强 rows; under two of them, the rows leaning home or away
  near_even,  // 近乎 rows
  deep_line,  // 深让 rows
  goal_side,  // 大球 or 小球 rows: the filter's side, else big ones when no row is small
};

struct TicketKindInfo {
  TicketKind kind;
  std::string_view key;    // in archives and the window's ticket store
  std::string_view title;  // the text's banner
  std::string_view label;  // the window's ticket viewer
  // After the label on the window's button; {play} stands for that play's most matches.
  std::string_view limits;
  TicketRows chosen_rows;  // from the rows chosen in the window
  TicketRows day_rows;     // when the day's kinds are made together
};

// Every kind, in the order the day's tickets are made, stored and shown.
inline constexpr std::array<TicketKindInfo, 5> TICKET_KINDS = {{
    {TicketKind::had, "had", "胜平负", "胜平负串", "最多{had}场", TicketRows::direction, TicketRows::all},
    {TicketKind::score_hot, "score_hot", "比分", "比分串", "最多{crs}场", TicketRows::all, TicketRows::all},
    {TicketKind::draw, "draw", "平局", "平局串", "平≤{had} / 比分≤{crs}", TicketRows::near_even, TicketRows::near_even},
    {TicketKind::ttg, "ttg", "总进球", "总进球串", "最多{ttg}场", TicketRows::goal_side, TicketRows::all},
    {TicketKind::deep_hc, "deep_hc", "深让/让球", "深让对照", "让球≤{hhad}", TicketRows::deep_line,
     TicketRows::deep_line},
}};

// The comparison's text is kept and shown beside the kinds' texts.
inline constexpr std::string_view COMPARE_KEY = "compare";
inline constexpr std::string_view COMPARE_LABEL = "赛果对照";

const TicketKindInfo& ticket_kind_info(TicketKind kind);
// nullopt for a key that is none of the table's.
std::optional<TicketKind> parse_ticket_kind(std::string_view key);
// "胜平负串（最多8场）"
std::string ticket_button_text(TicketKind kind);

// The rows of `rows` the rule keeps under the table's filter.
std::vector<MatchRow> ticket_rows(TicketRows rule, const std::vector<MatchRow>& rows, const FilterArgs& filter);

// `n` (options per match for score picks) is clamped to 1..4. The text carries no footer.
std::string build_ticket_text(const std::vector<MatchRow>& rows, TicketKind kind, int n = 3);

}  // namespace corvane
