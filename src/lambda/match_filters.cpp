/*
 * Filters, scores, ranks and splits MatchRows for tickets. Each ranking first keeps the usable
 * rows, then stable-sorts them by a key tuple, so rows with equal keys keep their input order.
 * split_tickets cuts a ranked list into consecutive tickets. The confidences and the had picks
 * read gd through row_gd and the 1x2 shares through p1x2_of, which gives default shares when a row
 * has no summary.
 */
#include "lambda/match_filters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "base/numbers.h"
#include "lambda/match_filters_detail.h"
#include "lambda/score_model_detail.h"

namespace corvane {
namespace {

// The summary's gd, else the row's, else 0.
double row_gd(const MatchRow& row) {
  // A summary gd of exactly 0 counts as absent and falls through to the row's gd.
  if (row.summary && row.summary->gd && *row.summary->gd != 0.0) return *row.summary->gd;
  return row.gd.value_or(0.0);
}

template <typename Key>
Rows sorted_by(Rows rows, Key key) {
  // key(x) < key(y) compares pair and tuple keys member by member, so the first member decides and
  // later ones only break ties.
  std::stable_sort(rows.begin(), rows.end(), [&](const MatchRow& x, const MatchRow& y) { return key(x) < key(y); });
  return rows;
}

}  // namespace

const PlayRule& play_rule(std::string_view key) {
  for (const auto& r : PLAY_RULES) {
    if (r.key == key) return r;
  }
  throw std::out_of_range("unknown play: " + std::string(key));
}

const FilterModeInfo& filter_mode_info(FilterMode mode) {
  for (const auto& info : FILTER_MODES)
    if (info.mode == mode) return info;
  return FILTER_MODES.front();
}

std::optional<FilterMode> parse_filter_mode(std::string_view label) {
  for (const auto& info : FILTER_MODES)
    if (info.label == label) return info.mode;
  return std::nullopt;
}

bool match_filter(const MatchRow& row, FilterMode mode, double gd_band, double hc_abs) {
  if (mode == FilterMode::all) return true;
  // Every mode except all drops a row without gd, even deep_line and line_deeper, which never read
  // gd.
  if (!row.gd) return false;
  const double gd = *row.gd;
  // A missing total counts as 0, so such a row passes low_total.
  const double total = row.total.value_or(0.0);
  switch (mode) {
    case FilterMode::all:
      return true;
    case FilterMode::deep_line:
      // The 1e-9 keeps a line equal to hc_abs in despite rounding: a line of -2.0 passes hc_abs
      // 2.0.
      return row.goal_line && std::fabs(*row.goal_line) + 1e-9 >= hc_abs;
    case FilterMode::near_even:
      return std::fabs(gd) <= gd_band && p1x2_of(row).draw >= 0.27;
    case FilterMode::high_total:
      return total >= 4.0;
    case FilterMode::low_total:
      return total <= 2.6;
    case FilterMode::home_strong:
      return gd >= 0.8;
    case FilterMode::away_strong:
      return gd <= -0.8;
    case FilterMode::line_deeper:
      return row.summary && row.summary->handicap_note.find("浅于") != std::string::npos;
  }
  return true;
}

Rows usable_rows(const Rows& rows) {
  Rows out;
  for (const auto& r : rows) {
    if (r.usable()) out.push_back(r);
  }
  return out;
}

Probs1x2 p1x2_of(const MatchRow& row) { return row.summary ? row.summary->p_1x2 : Probs1x2{}; }

double draw_confidence(const MatchRow& row) {
  const double p_draw = p1x2_of(row).draw;
  const double gd = std::fabs(row_gd(row));
  // Example: gd 0.11 and draw 0.36 give g 0.5 and p min(1, 0.09/0.18+0.3) = 0.8, so the result is
  // 0.5*0.5+0.5*0.8 = 0.65.
  if (gd > 0.22 || p_draw < 0.27) return 0.0;
  const double g = std::max(0.0, 1.0 - gd / 0.22);
  const double p = std::min(1.0, (p_draw - 0.27) / 0.18 + 0.3);
  return round_to(0.5 * g + 0.5 * p, 3);
}

double had_confidence(const MatchRow& row) {
  const Probs1x2 p = p1x2_of(row);
  std::array<double, 3> v = {p.home, p.draw, p.away};
  std::sort(v.begin(), v.end(), std::greater<>());
  const double gap = v[0] - v[1];
  const double gd = std::fabs(row_gd(row));
  // Example: shares 0.55/0.25/0.20 and gd 0.61 give gap 0.30, so a is 1.0 and b is 0.39/0.78 =
  // 0.5; the result is 0.6+0.2 = 0.8.
  if (gap < 0.1 || gd < 0.22) return 0.0;
  const double a = std::clamp((gap - 0.1) / 0.2, 0.0, 1.0);
  const double b = std::clamp((gd - 0.22) / 0.78, 0.0, 1.0);
  return round_to(0.6 * a + 0.4 * b, 3);
}

Rows rank_for_draw(const Rows& rows) {
  return sorted_by(usable_rows(rows), [](const MatchRow& r) {
    // Rows nearest to level come first, and ties go to the higher draw probability. gd and summary
    // are dereferenced here, so this runs only on usable_rows' output.
    return std::make_pair(std::fabs(*r.gd), -draw_prob(r.summary->all_scores));
  });
}

Rows rank_for_crs(const Rows& rows, int n_opts) {
  return sorted_by(usable_rows(rows), [n_opts](const MatchRow& r) {
    double mass = 0.0;
    for (const auto& s : pick_hot_scores(*r.summary, n_opts)) mass += s.p;
    // The largest mass on the n_opts hot scores comes first, and ties go to the smaller |gd|.
    return std::make_pair(-mass, std::fabs(*r.gd));
  });
}

Rows rank_for_ttg(const Rows& rows, std::string_view prefer) {
  const bool under = prefer == "under";
  return sorted_by(usable_rows(rows), [under](const MatchRow& r) {
    const double t = r.total.value_or(0.0);
    // Only "under" sorts the lowest total first; any other prefer sorts the highest first.
    return under ? t : -t;
  });
}

bool had_on_sale(const MatchRow& row) {
  if (!row.had.is_object()) return false;
  for (const char* key : {"win", "draw", "lose"}) {
    auto it = row.had.find(key);
    // A missing key or an empty value in any of the three means the pool is not on sale.
    if (it == row.had.end() || json_is_empty_value(*it)) return false;
  }
  return true;
}

std::vector<TicketPick> pick_had_options(const MatchRow& row) {
  // A ticket must be buyable: strong favourites are often sold on the handicap pool only.
  if (!had_on_sale(row)) return {};
  const Probs1x2 p = p1x2_of(row);
  std::array<std::pair<Direction, double>, 3> order = {
      {{Direction::home, p.home}, {Direction::draw, p.draw}, {Direction::away, p.away}}};
  // The stable sort keeps home, draw, away order among equal shares, so on a tie the home side
  // leads.
  std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  const double gap = order[0].second - order[1].second;
  Direction dir = row.summary ? row.summary->dir : Direction::none;
  // The summary's direction wins; without one the highest share picks the side.
  if (dir == Direction::none) dir = order[0].first;
  const double gd = std::fabs(row_gd(row));
  if (dir == Direction::draw || gd < 0.22 || gap < 0.1) return {};
  // Example: home 0.58 and draw 0.24 give gap 0.34. With gd 0.7 the ticket is 胜 alone, and with gd
  // 0.4 it is 胜 with 平.
  const bool single = gap >= 0.18 && gd >= 0.55;
  if (dir == Direction::home) {
    if (single) return {TicketPick{"胜", p.home, std::nullopt}};
    return {TicketPick{"胜", p.home, std::nullopt}, TicketPick{"平", p.draw, std::nullopt}};
  }
  if (dir == Direction::away) {
    if (single) return {TicketPick{"负", p.away, std::nullopt}};
    return {TicketPick{"负", p.away, std::nullopt}, TicketPick{"平", p.draw, std::nullopt}};
  }
  return {};
}

Rows rank_for_had(const Rows& rows) {
  Rows with_options;
  for (const auto& r : usable_rows(rows)) {
    if (!pick_had_options(r).empty()) with_options.push_back(r);
  }
  return sorted_by(with_options, [](const MatchRow& r) {
    const Probs1x2 p = p1x2_of(r);
    // The stronger favourite comes first, then the larger |gd|, then fewer options, so a single
    // pick goes ahead of a double.
    return std::make_tuple(-std::max(p.home, p.away), -std::fabs(row_gd(r)), pick_had_options(r).size());
  });
}

Rows rank_for_hhad(const Rows& rows) {
  return sorted_by(usable_rows(rows), [](const MatchRow& r) {
    const bool shallow = r.summary->handicap_note.find("浅于") != std::string::npos;
    const double line = std::fabs(r.goal_line.value_or(0.0));
    // Rows whose note contains 浅于 come first, then deeper lines, then the larger gap between
    // |line| and |gd|.
    return std::make_tuple(shallow ? 0 : 1, -line, -std::fabs(line - std::fabs(*r.gd)));
  });
}

TicketSplit split_tickets(const Rows& ranked, int max_n, int min_n, int max_tickets) {
  TicketSplit out;
  size_t pos = 0;
  // A max_n below 1 counts as 1, so every pass of the loop moves forward.
  const size_t step = static_cast<size_t>(std::max(1, max_n));
  while (pos < ranked.size() && static_cast<int>(out.tickets.size()) < max_tickets) {
    // Example: max_n 4 and min_n 2 cut 9 rows into tickets of 4 and 4 with 1 row left over, and 11
    // rows into 4, 4 and 3.
    if (ranked.size() - pos < static_cast<size_t>(min_n)) break;
    const size_t end = std::min(ranked.size(), pos + step);
    out.tickets.emplace_back(ranked.begin() + pos, ranked.begin() + end);
    pos = end;
  }
  out.leftover.assign(ranked.begin() + pos, ranked.end());
  return out;
}

std::vector<TicketPick> pick_ttg_numbers(const LambdaSummary& s, int n, std::string_view prefer) {
  std::vector<TicketPick> buckets;
  for (int k = 0; k <= 7; ++k) {
    buckets.push_back(TicketPick{k == 7 ? "7+" : std::to_string(k), 0.0, k});
  }
  // Totals of 7 or more pool in the last bucket.
  for (const auto& e : s.all_scores) buckets[std::clamp(e.total, 0, 7)].p += e.p;

  const double total = s.total.value_or(0.0);
  // group(k): 0 for the preferred side, 1 for the other; -1 when there is no side.
  int side = 0;  // 1 over, -1 under
  // An explicit over or under wins regardless of total. auto leans over at 3.4 or more and under
  // at 2.6 or less, and otherwise takes no side.
  if (prefer == "over" || (prefer == "auto" && total >= 3.4)) {
    side = 1;
  } else if (prefer == "under" || (prefer == "auto" && total <= 2.6)) {
    side = -1;
  }
  auto group = [side](int k) {
    if (side == 1) return k >= 3 ? 0 : 1;
    if (side == -1) return k <= 2 ? 0 : 1;
    // With no side every bucket is in group 0, so the order is by probability alone.
    return 0;
  };
  std::stable_sort(buckets.begin(), buckets.end(), [&](const TicketPick& x, const TicketPick& y) {
    const int gx = group(*x.k), gy = group(*y.k);
    if (gx != gy) return gx < gy;
    return x.p > y.p;
  });
  // At least one bucket is kept even when n is zero or negative.
  buckets.resize(std::min<size_t>(buckets.size(), static_cast<size_t>(std::max(1, n))));
  return buckets;
}

}  // namespace corvane
