#pragma once
// Which matches go on which ticket, and in what order: pass limits, table
// filters, confidences, rankings per ticket kind, and ticket splitting.
// Everything here is pure and keeps input order on ties.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lambda/match_row.h"
#include "lambda/score_records.h"

namespace corvane {

struct PlayRule {
  std::string_view key;
  std::string_view label;
  int min_n;
  int max_n;
  std::string_view pass_name;
};

// Official limits on matches per pass combination.
inline constexpr std::array<PlayRule, 5> PLAY_RULES = {{
    {"had", "胜平负", 2, 8, "8串1"},
    {"hhad", "让球胜平负", 2, 8, "8串1"},
    {"ttg", "总进球", 2, 6, "6串1"},
    {"crs", "比分", 2, 4, "4串1"},
    {"hafu", "半全场", 2, 4, "4串1"},
}};
// The rule of `key`; throws std::out_of_range for an unknown key.
const PlayRule& play_rule(std::string_view key);

using Rows = std::vector<MatchRow>;

// The table's filters.
enum class FilterMode { all, deep_line, near_even, high_total, low_total, home_strong, away_strong, line_deeper };

struct FilterModeInfo {
  FilterMode mode;
  std::string_view label;  // in the window's filter box and status line
};
// In the window's order.
inline constexpr std::array<FilterModeInfo, 8> FILTER_MODES = {{
    {FilterMode::all, "全部"},
    {FilterMode::deep_line, "深让"},
    {FilterMode::near_even, "近乎"},
    {FilterMode::high_total, "大球"},
    {FilterMode::low_total, "小球"},
    {FilterMode::home_strong, "主强"},
    {FilterMode::away_strong, "客强"},
    {FilterMode::line_deeper, "盘深于形态"},
}};

const FilterModeInfo& filter_mode_info(FilterMode mode);
// nullopt for a label that is none of the table's.
std::optional<FilterMode> parse_filter_mode(std::string_view label);

// A filter as the window's filter row sets it.
struct FilterArgs {
  FilterMode mode = FilterMode::all;
  double band = 0.35;      // 近乎: |净胜| at most
  double threshold = 2.0;  // 深让: |盘口| at least
};

bool match_filter(const MatchRow& row, FilterMode mode, double gd_band = 0.35, double hc_abs = 2.0);

double draw_confidence(const MatchRow& row);  // 0..1, 3 decimals
double had_confidence(const MatchRow& row);   // 0..1, 3 decimals

Rows rank_for_draw(const Rows& rows);
Rows rank_for_crs(const Rows& rows, int n_opts);
Rows rank_for_ttg(const Rows& rows, std::string_view prefer);
// The row's win/draw/loss pool is on sale: its `had` has non-empty win, draw and lose.
bool had_on_sale(const MatchRow& row);
// None when the pool is not on sale.
std::vector<TicketPick> pick_had_options(const MatchRow& row);
Rows rank_for_had(const Rows& rows);
Rows rank_for_hhad(const Rows& rows);

struct TicketSplit {
  std::vector<Rows> tickets;
  Rows leftover;
};
// Tickets of min_n..max_n rows, front to back; a remainder below min_n is left over.
TicketSplit split_tickets(const Rows& ranked, int max_n, int min_n = 2, int max_tickets = 3);

// Goal buckets 0..6 and 7+, ordered by `prefer` ("over", "under", "auto").
std::vector<TicketPick> pick_ttg_numbers(const LambdaSummary& s, int n = 2, std::string_view prefer = "auto");

}  // namespace corvane
