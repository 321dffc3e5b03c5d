/*
 * Builds the plain-text ticket suggestions for a chosen play kind. build_ticket_text clamps the
 * per-match option count, keeps the usable rows, writes the rules banner and hands the rows to one
 * kind builder. Each builder ranks its rows, cuts them into tickets with split_tickets under that
 * play's PlayRule limits, writes a block per ticket with the picks for each match and a bet count,
 * and lists leftover rows as candidates. ticket_rows chooses the rows a kind starts from using the
 * match filters, falling back to all rows when a filter keeps none.
 */
#include "lambda/tickets.h"

#include <algorithm>
#include <functional>

#include "base/numbers.h"
#include "base/text.h"
#include "lambda/match_filters_detail.h"
#include "lambda/score_model_detail.h"
#include "lambda/tickets_detail.h"

namespace corvane {
namespace {

// Separator of 36 dashes under each ticket header.
const std::string TICKET_RULE(36, '-');

// An empty selection falls back to every row, so a ticket kind is not left without rows just
// because a filter matched none.
Rows or_all(Rows kept, const Rows& all) { return kept.empty() ? all : std::move(kept); }

Rows passing(const Rows& rows, FilterMode mode, const FilterArgs& f) {
  Rows out;
  for (const auto& r : rows)
    if (match_filter(r, mode, f.band, f.threshold)) out.push_back(r);
  return out;
}

std::string head(const MatchRow& r) { return r.match_num + "  " + r.home + " vs " + r.away; }

// Dereferences summary, so only rows that have one (usable rows) may be passed. A missing λ prints
// as -, and a missing total as 0.
std::string meta(const MatchRow& r) {
  const LambdaSummary& s = *r.summary;
  auto lam = [](const std::optional<double>& v) { return v ? format_shortest(*v) : "-"; };
  return "λ " + lam(s.home_lambda) + "/" + lam(s.away_lambda) + "  净胜" + format_signed(s.gd.value_or(0.0), 2) +
         "  总量" + (s.total ? format_shortest(*s.total) : std::string("0"));
}

// 0.45 prints as 0.45[中]; 0.6 and above is 强, below 0.4 is 弱.
std::string confidence(double c) {
  const char* tag = c >= 0.6 ? "强" : c >= 0.4 ? "中" : "弱";
  return format_fixed(c, 2) + "[" + tag + "]";
}

// The bet count is the product of the options per match, with a zero count taken as 1: counts {3,
// 2, 1} give 6.
long long combo(const std::vector<size_t>& option_counts) {
  long long bets = 1;
  for (size_t c : option_counts) bets *= static_cast<long long>(std::max<size_t>(1, c));
  return bets;
}

std::string draw_mass_pct(const MatchRow& r) { return format_percent(draw_prob(r.summary->all_scores)); }

// Adds nothing for an empty list; otherwise at most the first 8 leftover rows follow the [候补]
// header.
void candidates(std::vector<std::string>& lines, const Rows& leftover,
                const std::function<std::string(const MatchRow&)>& line_of) {
  if (leftover.empty()) return;
  lines.push_back("[候补]");
  for (size_t i = 0; i < leftover.size() && i < 8; ++i) lines.push_back(line_of(leftover[i]));
}

// Rows with one option and rows with several are ticketed separately, so each ticket holds only
// one kind, as the notice line states.
void had_kind(std::vector<std::string>& lines, const Rows& rows) {
  const PlayRule& rule = play_rule("had");
  Rows ranked = rank_for_had(rows);
  Rows singles, doubles;
  for (const auto& r : ranked) (pick_had_options(r).size() == 1 ? singles : doubles).push_back(r);
  lines.push_back("按 λ 方向出胜/负；不够清的场用胜平或负平。近乎只平请用「平局串」。");
  lines.push_back("官网上限 " + std::to_string(rule.min_n) + "～" + std::to_string(rule.max_n) +
                  " 场。单选和双选不混在同一张票。");
  lines.push_back("信心分 0~1：≥0.6 较可信；<0.4 建议跳过或防平。");
  lines.push_back("");
  // Fewer than 2 ranked rows cannot form a parlay, so only the hint is written.
  if (ranked.size() < 2) {
    lines.push_back("方向够清的场不足 2 场。可先筛「主强 / 客强」，或改看平局串。");
    return;
  }
  int number = 0;
  Rows leftover;
  // Each group is split under the had limits. The leftovers of both groups share one candidate
  // list, and ticket numbers run on across both groups.
  for (const auto& [group, label] : {std::pair<const Rows&, const char*>{singles, "单选方向"},
                                     std::pair<const Rows&, const char*>{doubles, "双选防平"}}) {
    TicketSplit split = split_tickets(group, rule.max_n, rule.min_n, 2);
    leftover.insert(leftover.end(), split.leftover.begin(), split.leftover.end());
    for (const auto& ticket : split.tickets) {
      const std::string pass = pass_label(static_cast<int>(ticket.size()));
      lines.push_back("[票" + std::to_string(++number) + "]  胜平负 " + pass + "  ·  " + label);
      lines.push_back(TICKET_RULE);
      std::vector<size_t> counts;
      for (const auto& r : ticket) {
        const auto options = pick_had_options(r);
        const Probs1x2 p = p1x2_of(r);
        counts.push_back(options.size());
        lines.push_back(head(r));
        lines.push_back("  " + meta(r) + "  主" + format_percent(p.home) + "/平" + format_percent(p.draw) + "/客" +
                        format_percent(p.away) + "  信心" + confidence(had_confidence(r)));
        lines.push_back("  选：" + fmt_picks(options, false));
        lines.push_back("  （" + fmt_picks(options, true) + "）");
      }
      // A 3串1 ticket with one double-option match has 1×1×2 = 2 bets.
      lines.push_back("过关 " + pass + "  ·  " + std::to_string(combo(counts)) + " 注");
      lines.push_back("");
    }
  }
  candidates(lines, leftover, [](const MatchRow& r) {
    return head(r) + "  " + meta(r) + "  " + fmt_picks(pick_had_options(r), false) + "  信心" +
           confidence(had_confidence(r));
  });
}

// Each ticket match offers its n hottest scores; ranked rows that split_tickets leaves out become
// candidates.
void score_kind(std::vector<std::string>& lines, const Rows& rows, int n) {
  const PlayRule& rule = play_rule("crs");
  Rows ranked = rank_for_crs(rows, n);
  TicketSplit split = split_tickets(ranked, rule.max_n, rule.min_n, 3);
  lines.push_back("候选 " + std::to_string(ranked.size()) + " 场 → " + std::to_string(split.tickets.size()) +
                  " 张票（比分最多" + std::to_string(rule.max_n) + "场）");
  lines.push_back("");
  if (split.tickets.empty()) {
    lines.push_back("有效场次不足 2 场，不能过关。");
    return;
  }
  int number = 0;
  for (const auto& ticket : split.tickets) {
    const std::string pass = pass_label(static_cast<int>(ticket.size()));
    lines.push_back("[票" + std::to_string(++number) + "]  比分 " + pass);
    lines.push_back(TICKET_RULE);
    std::vector<size_t> counts;
    for (const auto& r : ticket) {
      const auto picks = pick_hot_scores(*r.summary, n);
      counts.push_back(picks.size());
      lines.push_back(head(r));
      lines.push_back("  " + meta(r));
      lines.push_back("  选：" + fmt_picks(picks, false));
      lines.push_back("  （" + fmt_picks(picks, true) + "）");
    }
    const long long bets = combo(counts);
    lines.push_back("过关 " + pass + "  ·  " + std::to_string(bets) + " 注");
    // The product grows fast: 3 scores on each of 5 matches give 243 bets.
    if (bets > 100) lines.push_back("注数偏多，每场比分数改成 2 或少选一场。");
    lines.push_back("");
  }
  candidates(lines, split.leftover, [](const MatchRow& r) { return head(r) + "  " + meta(r); });
}

// Writes a 平-only win/draw/loss ticket first, then correct-score tickets limited to level scores,
// at most 2 per match.
void draw_kind(std::vector<std::string>& lines, const Rows& rows, int n) {
  const PlayRule& had = play_rule("had");
  const PlayRule& crs = play_rule("crs");
  Rows ranked = rank_for_draw(rows);
  lines.push_back("按 |净胜|、平局概率选场。胜平负每场只出「平」。");
  lines.push_back("信心分 0~1：≥0.6 较可信；<0.4 历史命中率接近基线，建议谨慎。");
  lines.push_back("");
  auto draw_meta = [](const MatchRow& r) {
    return meta(r) + "  平局" + draw_mass_pct(r) + "  信心" + confidence(draw_confidence(r));
  };
  // most caps the 平 ticket at the had pool limit; first also marks below where the candidates
  // start.
  const size_t most = static_cast<size_t>(had.max_n);
  const size_t first = std::min(most, ranked.size());
  // The 平 ticket takes the best rows that can be bought on the win/draw/loss pool.
  Rows on_sale;
  for (const auto& r : ranked) {
    if (on_sale.size() == most) break;
    if (had_on_sale(r)) on_sale.push_back(r);
  }
  // The 平 ticket needs at least 2 on-sale rows. It is 1 bet because each match has a single
  // option.
  if (on_sale.size() >= 2) {
    const std::string pass = pass_label(static_cast<int>(on_sale.size()));
    lines.push_back("[票1]  胜平负 " + pass + "  ·  1注");
    lines.push_back(TICKET_RULE);
    for (const auto& r : on_sale) {
      lines.push_back(head(r));
      lines.push_back("  " + draw_meta(r));
      lines.push_back("  选：平");
    }
    lines.push_back("");
  }
  TicketSplit split = split_tickets(ranked, crs.max_n, crs.min_n, 2);
  int number = 0;
  for (const auto& ticket : split.tickets) {
    const std::string pass = pass_label(static_cast<int>(ticket.size()));
    lines.push_back("[票" + std::to_string(++number) + "]  比分-平局 " + pass);
    lines.push_back(TICKET_RULE);
    std::vector<size_t> counts;
    for (const auto& r : ticket) {
      const auto draws = pick_draw_scores(*r.summary, std::min(n, 2));
      counts.push_back(draws.size());
      lines.push_back(head(r));
      lines.push_back("  " + draw_meta(r));
      lines.push_back("  选：" + fmt_picks(draws, false));
      lines.push_back("  （" + fmt_picks(draws, true) + "）");
    }
    lines.push_back("过关 " + pass + "  ·  " + std::to_string(combo(counts)) + " 注");
    lines.push_back("");
  }
  // Candidates are the ranked rows past the first had.max_n, whether or not they appeared on a
  // score ticket.
  Rows rest(ranked.begin() + static_cast<long>(first), ranked.end());
  candidates(lines, rest, [&](const MatchRow& r) { return head(r) + "  " + draw_meta(r); });
}

// The average total decides the side: 3.4 or more prefers overs, 2.6 or less prefers unders,
// anything between is auto. An average of 3.0 is auto, which is ranked as under and labelled 中球.
void ttg_kind(std::vector<std::string>& lines, const Rows& rows, int n) {
  const PlayRule& rule = play_rule("ttg");
  double sum = 0.0;
  for (const auto& r : rows) sum += r.total.value_or(0.0);
  // rows is not empty here, because build_ticket_text returns before calling any builder when no
  // row is usable.
  const double avg = sum / static_cast<double>(rows.size());
  const std::string prefer = avg >= 3.4 ? "over" : avg <= 2.6 ? "under" : "auto";
  Rows ranked = rank_for_ttg(rows, prefer == "over" ? "over" : "under");
  TicketSplit split = split_tickets(ranked, rule.max_n, rule.min_n, 2);
  const std::string side = prefer == "over"    ? "大球（总量高的优先）"
                           : prefer == "under" ? "小球（总量低的优先）"
                                               : "中球";
  lines.push_back("偏向" + side + "，最多 " + std::to_string(rule.max_n) + " 场。");
  lines.push_back("");
  if (split.tickets.empty()) {
    lines.push_back("有效场次不足 2 场。");
    return;
  }
  int number = 0;
  for (const auto& ticket : split.tickets) {
    const std::string pass = pass_label(static_cast<int>(ticket.size()));
    lines.push_back("[票" + std::to_string(++number) + "]  总进球 " + pass);
    lines.push_back(TICKET_RULE);
    std::vector<size_t> counts;
    for (const auto& r : ticket) {
      const auto picks = pick_ttg_numbers(*r.summary, std::min(n, 3), prefer);
      counts.push_back(picks.size());
      lines.push_back(head(r));
      lines.push_back("  " + meta(r));
      lines.push_back("  选：" + fmt_picks(picks, false));
      lines.push_back("  （" + fmt_picks(picks, true) + "）");
    }
    lines.push_back("过关 " + pass + "  ·  " + std::to_string(combo(counts)) + " 注");
    lines.push_back("");
  }
  candidates(lines, split.leftover, [](const MatchRow& r) { return head(r) + "  " + meta(r); });
}

// Rows with a goal line go to the handicap tickets; if none has one, all ranked rows are used. The
// same base is split a second time under the crs limits for the score comparison tickets.
void handicap_kind(std::vector<std::string>& lines, const Rows& rows, int n) {
  const PlayRule& hhad = play_rule("hhad");
  const PlayRule& crs = play_rule("crs");
  Rows ranked = rank_for_hhad(rows);
  Rows base;
  for (const auto& r : ranked) {
    if (r.goal_line) base.push_back(r);
  }
  if (base.empty()) base = ranked;
  TicketSplit tickets = split_tickets(base, hhad.max_n, hhad.min_n, 2);
  TicketSplit check = split_tickets(base, crs.max_n, crs.min_n, 1);
  lines.push_back("优先盘深于形态。热门比分常穿不过，默认可选让平/让负。");
  lines.push_back("");
  auto labels = [](const std::vector<ScoreProb>& v) { return fmt_picks(v, false); };
  int number = 0;
  for (const auto& ticket : tickets.tickets) {
    const std::string pass = pass_label(static_cast<int>(ticket.size()));
    // Two options per match (让平 and 让负) give 2^n bets, so 4 matches give 16.
    lines.push_back("[票" + std::to_string(++number) + "]  让球 " + pass + "  ·  约" +
                    std::to_string(1LL << ticket.size()) + "注");
    lines.push_back(TICKET_RULE);
    for (const auto& r : ticket) {
      lines.push_back(head(r));
      lines.push_back("  " + meta(r) + "  让球" + (r.goal_line ? format_shortest(*r.goal_line) : std::string("-")));
      lines.push_back("  选：让平  让负");
      lines.push_back("  热门不够线：" + labels(pick_hot_not_cover(*r.summary, r.goal_line, 3)));
      lines.push_back("  够线比分：" + labels(pick_cover_scores(*r.summary, r.goal_line, 2)));
    }
    lines.push_back("");
  }
  for (const auto& ticket : check.tickets) {
    const std::string pass = pass_label(static_cast<int>(ticket.size()));
    lines.push_back("[票]  比分对照 " + pass);
    lines.push_back(TICKET_RULE);
    std::vector<size_t> counts;
    for (const auto& r : ticket) {
      auto picks = pick_hot_not_cover(*r.summary, r.goal_line, std::min(n, 2));
      // When every popular score covers the line, the two hottest scores are shown instead so the
      // line is not empty.
      if (picks.empty()) picks = pick_hot_scores(*r.summary, 2);
      counts.push_back(picks.size());
      lines.push_back(head(r));
      lines.push_back("  选：" + labels(picks));
    }
    lines.push_back("过关 " + pass + "  ·  " + std::to_string(combo(counts)) + " 注");
    lines.push_back("");
  }
  candidates(lines, tickets.leftover, [](const MatchRow& r) { return head(r) + "  " + meta(r); });
}

}  // namespace

// Below 2 matches no parlay exists, so the label says so instead of giving 1串1.
std::string pass_label(int count) {
  if (count < 2) return "不足2场，不能过关（至少2串1）";
  return std::to_string(count) + "串1";
}

// Replaces each {key} with play_rule(key).max_n, and copies a { with no closing } as plain text.
// "≤{ttg}场" becomes ≤, then the ttg limit, then 场.
std::string with_pass_limits(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += pattern[i++];
      continue;
    }
    out += std::to_string(play_rule(pattern.substr(i + 1, close - i - 1)).max_n);
    i = close + 1;
  }
  return out;
}

std::string rules_banner(std::string_view title) {
  return "λ出号 · " + std::string(title) + "\n" +
         with_pass_limits("胜平负/让球≤{had}场 · 总进球≤{ttg}场 · 比分/半全场≤{crs}场") + "\n";
}

// Kinds not found in the table get its first entry.
const TicketKindInfo& ticket_kind_info(TicketKind kind) {
  for (const auto& info : TICKET_KINDS)
    if (info.kind == kind) return info;
  return TICKET_KINDS.front();
}

std::optional<TicketKind> parse_ticket_kind(std::string_view key) {
  for (const auto& info : TICKET_KINDS)
    if (info.key == key) return info.kind;
  return std::nullopt;
}

std::string ticket_button_text(TicketKind kind) {
  const TicketKindInfo& info = ticket_kind_info(kind);
  return std::string(info.label) + "（" + with_pass_limits(info.limits) + "）";
}

// Chooses the rows a ticket kind starts from; each branch falls back to all rows when its
// selection is empty.
Rows ticket_rows(TicketRows rule, const Rows& rows, const FilterArgs& f) {
  switch (rule) {
    case TicketRows::all:
      return rows;
    case TicketRows::direction: {
      Rows kept;
      for (const auto& r : rows)
        if (match_filter(r, FilterMode::home_strong, f.band, f.threshold) ||
            match_filter(r, FilterMode::away_strong, f.band, f.threshold))
          kept.push_back(r);
      // With fewer than 2 strong rows, any row whose summary leans home or away is taken instead.
      if (kept.size() < 2) {
        kept.clear();
        for (const auto& r : rows)
          if (r.summary && r.summary->dir != Direction::draw && r.summary->dir != Direction::none) kept.push_back(r);
      }
      return or_all(std::move(kept), rows);
    }
    case TicketRows::near_even:
      return or_all(passing(rows, FilterMode::near_even, f), rows);
    case TicketRows::deep_line:
      return or_all(passing(rows, FilterMode::deep_line, f), rows);
    case TicketRows::goal_side: {
      Rows big = passing(rows, FilterMode::high_total, f);
      Rows small = passing(rows, FilterMode::low_total, f);
      // An explicit low or high filter mode wins. Otherwise the big side is used only when the
      // small side is empty; when both sides or neither side have rows, all rows are kept.
      if (f.mode == FilterMode::low_total) return or_all(std::move(small), rows);
      if (f.mode == FilterMode::high_total || (!big.empty() && small.empty())) return or_all(std::move(big), rows);
      return rows;
    }
  }
  return rows;
}

std::string build_ticket_text(const std::vector<MatchRow>& rows, TicketKind kind, int n) {
  // n is the option count per match, held to 1..4.
  n = std::clamp(n, 1, 4);
  const Rows usable = usable_rows(rows);
  if (usable.empty()) return "没有可用场次。先分析并筛选，或在表里多选。";
  // The banner is split into lines so the builders append to one list; the lines are joined with
  // newlines at the end.
  std::vector<std::string> lines = split(rules_banner(ticket_kind_info(kind).title), "\n");
  switch (kind) {
    case TicketKind::had:
      had_kind(lines, usable);
      break;
    case TicketKind::score_hot:
      score_kind(lines, usable, n);
      break;
    case TicketKind::draw:
      draw_kind(lines, usable, n);
      break;
    case TicketKind::ttg:
      ttg_kind(lines, usable, n);
      break;
    case TicketKind::deep_hc:
      handicap_kind(lines, usable, n);
      break;
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return text;
}

}  // namespace corvane
