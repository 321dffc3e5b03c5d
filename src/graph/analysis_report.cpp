/*
 * Renders an analysis result object as a fixed plain-text report, framed by 60-character '='
 * rules. It covers the teams, data quality, raw and adjusted Poisson figures and opponent
 * strength. Then come the optional market and blended lambdas, the optional first-leg context and
 * the final prediction. member returns a shared null for any missing key or non-object, so nested
 * lookups never fail and absent figures print as "None" through shown.
 */
#include "graph/analysis_report.h"

#include <cmath>
#include <vector>

#include "base/numbers.h"

namespace corvane {

namespace {

const ojson& member(const ojson& obj, const char* key) {
  static const ojson null_value;
  // The static null lets callers chain lookups such as member(member(r, "market"),
  // "implied_lambdas") on objects that lack the outer key.
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// A figure as the report shows it: shortest text of a number, texts unchanged.
std::string shown(const ojson& v) {
  // Integers keep their exact digits and other numbers use the shortest text. Null prints "None",
  // and arrays, objects and booleans print their JSON dump.
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return format_shortest(v.get<double>());
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  return v.dump();
}

std::string shown(const ojson& obj, const char* key) { return shown(member(obj, key)); }

std::string weight_percent(const ojson& v) {
  // A missing or non-numeric weight counts as 0, and 0.65 becomes "65%".
  double w = v.is_number() ? v.get<double>() : 0.0;
  return format_fixed(w * 100.0, 0) + "%";
}

}  // namespace

std::string format_analysis_report(const ojson& r) {
  const std::string rule(60, '=');
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\n"; };

  line("");
  line(rule);
  line("  " + shown(r, "home_team") + " vs " + shown(r, "away_team"));
  line(rule);

  const ojson& dq = member(r, "data_quality");
  line("\n  📊 数据质量");
  for (auto [key, who] : {std::pair{"home", "主队"}, std::pair{"away", "客队"}}) {
    const ojson& q = member(dq, key);
    line(std::string("    ") + who + ": " + shown(q, "icon") + " " + shown(q, "rating") + " (" +
         shown(q, "match_count") + "场)");
  }

  const ojson& raw = member(r, "raw_poisson");
  line("\n  📐 原始泊松");
  line("    λ 主=" + shown(raw, "home_lambda") + "  客=" + shown(raw, "away_lambda"));

  const ojson& adj = member(r, "adjusted_poisson");
  const ojson& adj_p = member(adj, "probabilities");
  line("\n  🎯 调整后泊松 (对手强度归一化)");
  line("    λ 主=" + shown(adj, "home_lambda") + "  客=" + shown(adj, "away_lambda"));
  line("    胜" + shown(adj_p, "home") + "% / 平" + shown(adj_p, "draw") + "% / 负" + shown(adj_p, "away") + "%");
  line("    大2.5=" + shown(adj, "over_25_prob") + "%  大3.5=" + shown(adj, "over_35_prob") + "%");

  const ojson& os = member(r, "opponent_strength");
  line("\n  ⚔️ 对手强度");
  for (auto [key, who] : {std::pair{"home", "主队"}, std::pair{"away", "客队"}}) {
    const ojson& s = member(os, key);
    line(std::string("    ") + who + "对手: tier=" + shown(s, "avg_tier") + " (" + shown(s, "tier_label") + ")");
  }

  const ojson& market_l = member(member(r, "market"), "implied_lambdas");
  const ojson& mh = member(market_l, "home_lambda");
  // The market and blended sections print only when the implied home lambda is a number above 0;
  // otherwise both are left out.
  if (mh.is_number() && mh.get<double>() > 0) {
    const ojson& bl = member(r, "blended");
    line("\n  💰 赔率隐含");
    line("    λ 主=" + shown(mh) + "  客=" + shown(market_l, "away_lambda"));
    line("\n  🔀 融合结果 (模型" + weight_percent(member(bl, "model_weight")) + "+市场" +
         weight_percent(member(bl, "market_weight")) + ")");
    line("    λ 主=" + shown(bl, "home_lambda") + "  客=" + shown(bl, "away_lambda"));
  }

  const ojson& ctx = member(r, "context");
  // Compared with true, so only a boolean true shows the first leg; the implication line also
  // needs a non-empty string.
  if (member(ctx, "first_leg_found") == true) {
    const ojson& leg = member(ctx, "first_leg");
    line("\n  📋 首回合: " + shown(leg, "date") + " | " + shown(leg, "home") + " " + shown(leg, "score") + " " +
         shown(leg, "away"));
    const ojson& impl = member(ctx, "tactical_implication");
    if (impl.is_string() && !impl.get<std::string>().empty()) line("  → " + impl.get<std::string>());
  }

  const ojson& fp = member(r, "final_prediction");
  const ojson& fp_p = member(fp, "probabilities");
  line("\n" + rule);
  line("  🏁 最终预测: " + shown(fp, "direction") + " | 信心: " + shown(fp, "confidence"));
  line("  胜" + shown(fp_p, "home") + "% / 平" + shown(fp_p, "draw") + "% / 负" + shown(fp_p, "away") + "%");
  line("  预期总进球: " + shown(fp, "expected_total") + " | " + shown(fp, "total_tip"));
  std::string tops;
  const ojson& top = member(fp, "top_scores");
  if (top.is_array()) {
    // At most three entries are shown, each read as [score, percent]. For example, [["1:0", 12.5],
    // ["1:1", 11]] gives "1:0(12.5%), 1:1(11%)". A short or non-array entry prints "None" for each
    // missing part.
    for (size_t i = 0; i < top.size() && i < 3; ++i) {
      if (i) tops += ", ";
      const ojson& pair = top[i];
      tops += shown(pair.is_array() && pair.size() > 0 ? pair[0] : ojson()) + "(" +
              shown(pair.is_array() && pair.size() > 1 ? pair[1] : ojson()) + "%)";
    }
  }
  line("  Top比分: " + tops);
  const ojson& warnings = member(fp, "warnings");
  if (warnings.is_array() && !warnings.empty()) {
    line("\n  ⚠️ 提示:");
    // Each warning gets its own indented line, and non-text warnings print as their JSON.
    for (const auto& w : warnings) line("    " + shown(w));
  }
  line(rule);
  // The report begins and ends with an empty line, since line appends a newline to each string.
  line("");
  return out;
}

}  // namespace corvane
