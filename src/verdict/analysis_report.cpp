#include "verdict/analysis_report.h"

#include <cmath>
#include <vector>

#include "base/json_file.h"
#include "base/json_values.h"
#include "base/numbers.h"

namespace corvane {

namespace {

// A figure as the report shows it: shortest text of a number, texts unchanged.
std::string shown(const ojson& v) {
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return format_shortest(v.get<double>());
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "None";
  return dump_json(v, -1);
}

std::string shown(const ojson& obj, const char* key) { return shown(json_member(obj, key)); }

std::string weight_percent(const ojson& v) {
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

  const ojson& dq = json_member(r, "data_quality");
  line("\n  📊 数据质量");
  for (auto [key, who] : {std::pair{"home", "主队"}, std::pair{"away", "客队"}}) {
    const ojson& q = json_member(dq, key);
    line(std::string("    ") + who + ": " + shown(q, "icon") + " " + shown(q, "rating") + " (" +
         shown(q, "match_count") + "场)");
  }

  const ojson& raw = json_member(r, "raw_poisson");
  line("\n  📐 原始泊松");
  line("    λ 主=" + shown(raw, "home_lambda") + "  客=" + shown(raw, "away_lambda"));

  const ojson& adj = json_member(r, "adjusted_poisson");
  const ojson& adj_p = json_member(adj, "probabilities");
  line("\n  🎯 调整后泊松 (对手强度归一化)");
  line("    λ 主=" + shown(adj, "home_lambda") + "  客=" + shown(adj, "away_lambda"));
  line("    胜" + shown(adj_p, "home") + "% / 平" + shown(adj_p, "draw") + "% / 负" + shown(adj_p, "away") + "%");
  line("    大2.5=" + shown(adj, "over_25_prob") + "%  大3.5=" + shown(adj, "over_35_prob") + "%");

  const ojson& os = json_member(r, "opponent_strength");
  line("\n  ⚔️ 对手强度");
  for (auto [key, who] : {std::pair{"home", "主队"}, std::pair{"away", "客队"}}) {
    const ojson& s = json_member(os, key);
    line(std::string("    ") + who + "对手: tier=" + shown(s, "avg_tier") + " (" + shown(s, "tier_label") + ")");
  }

  // Real odds leave their margin in the implied shares; without it the market
  // entry holds the stand-in values, which are nothing to show.
  const ojson& market = json_member(r, "market");
  const ojson& market_l = json_member(market, "implied_lambdas");
  const ojson& mh = json_member(market_l, "home_lambda");
  if (!json_member(market, "implied_probs").contains("water_rate")) {
    line("\n  💰 未提供赔率");
  } else if (mh.is_number() && mh.get<double>() > 0) {
    const ojson& bl = json_member(r, "blended");
    line("\n  💰 赔率隐含");
    line("    λ 主=" + shown(mh) + "  客=" + shown(market_l, "away_lambda"));
    line("\n  🔀 融合结果 (模型" + weight_percent(json_member(bl, "model_weight")) + "+市场" +
         weight_percent(json_member(bl, "market_weight")) + ")");
    line("    λ 主=" + shown(bl, "home_lambda") + "  客=" + shown(bl, "away_lambda"));
  }

  const ojson& ctx = json_member(r, "context");
  const bool first_leg = json_member(ctx, "first_leg_found") == true;
  const ojson& met = json_member(ctx, first_leg ? "first_leg" : "last_meeting");
  if (met.is_object()) {
    line(std::string("\n  📋 ") + (first_leg ? "首回合" : "上次交锋") + ": " + shown(met, "date") + " | " +
         shown(met, "home") + " " + shown(met, "score") + " " + shown(met, "away"));
    const ojson& impl = json_member(ctx, "tactical_implication");
    if (impl.is_string() && !impl.get<std::string>().empty()) line("  → " + impl.get<std::string>());
  }

  const ojson& fp = json_member(r, "final_prediction");
  const ojson& fp_p = json_member(fp, "probabilities");
  line("\n" + rule);
  line("  🏁 最终预测: " + shown(fp, "direction") + " | 信心: " + shown(fp, "confidence"));
  line("  胜" + shown(fp_p, "home") + "% / 平" + shown(fp_p, "draw") + "% / 负" + shown(fp_p, "away") + "%");
  line("  预期总进球: " + shown(fp, "expected_total") + " | " + shown(fp, "total_tip"));
  std::string tops;
  const ojson& top = json_member(fp, "top_scores");
  if (top.is_array()) {
    for (size_t i = 0; i < top.size() && i < 3; ++i) {
      if (i) tops += ", ";
      const ojson& pair = top[i];
      tops += shown(pair.is_array() && pair.size() > 0 ? pair[0] : ojson()) + "(" +
              shown(pair.is_array() && pair.size() > 1 ? pair[1] : ojson()) + "%)";
    }
  }
  line("  Top比分: " + tops);
  const ojson& warnings = json_member(fp, "warnings");
  if (warnings.is_array() && !warnings.empty()) {
    line("\n  ⚠️ 提示:");
    for (const auto& w : warnings) line("    " + shown(w));
  }
  line(rule);
  line("");
  return out;
}

}  // namespace corvane
