/*
 * Builds the one-match text report by appending sections to a single string in a fixed order: a
 * header with both names between 60-character rules, data quality, raw and adjusted Poisson with
 * opponent strength, the market and blend, the earlier meeting, and the verdict. Each helper takes
 * the string by reference and only appends to it. Figures use the shortest text of the number, and
 * blend weights are shown as whole percents. The market section shrinks to a single line without
 * odds, and the meeting section disappears when there is none.
 */
#include "verdict/analysis_report.h"

#include <utility>
#include <vector>

#include "base/numbers.h"

namespace corvane {

namespace {

// A figure as the report shows it: the shortest text of the number.
std::string shown(double v) { return format_shortest(v); }

// Multiplies by 100 and keeps no decimals, so 0.65 becomes "65%".
std::string weight_percent(double w) { return format_fixed(w * 100.0, 0) + "%"; }

void quality_lines(const AnalysisResult& r, std::string& out) {
  out += "\n  📊 数据质量\n";
  // Pairs of a pointer and a label let one line layout serve both sides, home first.
  for (auto [q, who] : {std::pair{&r.home_quality, "主队"}, std::pair{&r.away_quality, "客队"}})
    out +=
        std::string("    ") + who + ": " + q->icon + " " + q->rating + " (" + std::to_string(q->match_count) + "场)\n";
}

void poisson_lines(const AnalysisResult& r, std::string& out) {
  out += "\n  📐 原始泊松\n";
  out += "    λ 主=" + shown(r.raw_poisson.home_lambda) + "  客=" + shown(r.raw_poisson.away_lambda) + "\n";
  const ScoreGrid& adj = r.adjusted_poisson;
  const GridProbabilities& p = adj.probabilities;
  out += "\n  🎯 调整后泊松 (对手强度归一化)\n";
  out += "    λ 主=" + shown(adj.home_lambda) + "  客=" + shown(adj.away_lambda) + "\n";
  out += "    胜" + shown(p.home) + "% / 平" + shown(p.draw) + "% / 负" + shown(p.away) + "%\n";
  out += "    大2.5=" + shown(adj.over_25_prob) + "%  大3.5=" + shown(adj.over_35_prob) + "%\n";
  out += "\n  ⚔️ 对手强度\n";
  for (auto [s, who] : {std::pair{&r.home_strength, "主队"}, std::pair{&r.away_strength, "客队"}})
    out += std::string("    ") + who + "对手: tier=" + shown(s->avg_tier) + " (" + s->tier_label + ")\n";
}

// Without real odds the market entry holds the stand-in values, which are nothing to show.
void market_lines(const AnalysisResult& r, std::string& out) {
  const ImpliedLambdas& market = r.market.implied_lambdas;
  // There are three cases. Without real odds only the heading is written. With odds and a positive
  // home λ, the market and blend are shown. With odds but a home λ of 0 or below, the section is
  // left out entirely.
  if (!r.market.from_odds()) {
    out += "\n  💰 未提供赔率\n";
  } else if (market.home_lambda > 0) {
    const Blend& bl = r.blended;
    out += "\n  💰 赔率隐含\n";
    out += "    λ 主=" + shown(market.home_lambda) + "  客=" + shown(market.away_lambda) + "\n";
    out +=
        "\n  🔀 融合结果 (模型" + weight_percent(bl.model_weight) + "+市场" + weight_percent(bl.market_weight) + ")\n";
    out += "    λ 主=" + shown(bl.home_lambda) + "  客=" + shown(bl.away_lambda) + "\n";
  }
}

void meeting_lines(const MatchContext& ctx, std::string& out) {
  // A found first leg is preferred over the last meeting. If the chosen entry is empty, nothing is
  // written, even when the other one holds a meeting.
  const std::optional<Meeting>& met = ctx.first_leg_found ? ctx.first_leg : ctx.last_meeting;
  if (!met) return;
  out += std::string("\n  📋 ") + (ctx.first_leg_found ? "首回合" : "上次交锋") + ": " + met->date + " | " + met->home +
         " " + met->score + " " + met->away + "\n";
  if (!ctx.tactical_implication.empty()) out += "  → " + ctx.tactical_implication + "\n";
}

void verdict_lines(const FinalPrediction& fp, const std::string& rule, std::string& out) {
  const GridProbabilities& p = fp.probabilities;
  out += "\n" + rule + "\n";
  out += "  🏁 最终预测: " + fp.direction + " | 信心: " + fp.confidence + "\n";
  out += "  胜" + shown(p.home) + "% / 平" + shown(p.draw) + "% / 负" + shown(p.away) + "%\n";
  out += "  预期总进球: " + shown(fp.expected_total) + " | " + fp.total_tip + "\n";
  std::string tops;
  // At most three top scores, fewer when the list is shorter. An empty list still writes the
  // "Top比分: " line with nothing after it.
  for (size_t i = 0; i < fp.top_scores.size() && i < 3; ++i) {
    if (i) tops += ", ";
    tops += fp.top_scores[i].first + "(" + shown(fp.top_scores[i].second) + "%)";
  }
  out += "  Top比分: " + tops + "\n";
  if (!fp.warnings.empty()) {
    out += "\n  ⚠️ 提示:\n";
    for (const auto& w : fp.warnings) out += "    " + w + "\n";
  }
}

}  // namespace

std::string format_analysis_report(const AnalysisResult& r) {
  const std::string rule(60, '=');
  // The same 60-character rule opens the header, separates the verdict and closes the report.
  std::string out = "\n" + rule + "\n  " + r.home_team + " vs " + r.away_team + "\n" + rule + "\n";
  quality_lines(r, out);
  poisson_lines(r, out);
  market_lines(r, out);
  meeting_lines(r.context, out);
  verdict_lines(r.final_prediction, rule, out);
  out += rule + "\n\n";
  return out;
}

}  // namespace corvane
