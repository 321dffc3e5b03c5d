#include "verdict/final_prediction.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/json_values.h"
#include "base/numbers.h"
#include "base/text.h"
#include "verdict/market_blend.h"

namespace corvane {

namespace {

int quality_rank(const ojson& q) {
  std::string tier = json_str(q, "tier");
  if (tier == "green") return 4;
  if (tier == "yellow") return 3;
  if (tier == "orange") return 2;
  return 1;
}

std::string whole(double x) { return format_fixed(x, 0); }

std::vector<std::string> labels_of(const ojson& list) {
  std::vector<std::string> out;
  if (list.is_array())
    for (const auto& v : list)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// A value of a record as the text it shows: texts as they are, whole numbers
// without a fraction.
std::string value_text(const ojson& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return format_shortest(d);
  }
  if (v.is_null()) return "";
  return dump_json(v, -1);
}

std::string handicap_tip_text(const ojson& sim, const ojson& handicap_arg) {
  double hw = json_num_or(sim, "win_percent", 0.0);
  double hd = json_num_or(sim, "draw_percent", 0.0);
  double ha = json_num_or(sim, "away_percent", 0.0);
  const ojson& sim_line = json_member(sim, "handicap");
  const ojson& line_value = sim_line.is_null() ? handicap_arg : sim_line;

  std::string side, line_text;
  double line = 0.0;
  if (read_goal_line(line_value, line)) {
    line_text = (line == std::trunc(line)) ? std::to_string(static_cast<long long>(line)) : format_shortest(line);
    side = line < 0 ? "主让" : (line > 0 ? "主受让" : "平手");
  } else {
    line_text = value_text(line_value);
    side = "让球";
  }

  std::vector<std::string> virt;
  const ojson& scores = json_member(sim, "virtual_scores");
  if (scores.is_array()) {
    for (size_t i = 0; i < scores.size() && i < 3; ++i) {
      const ojson& pair = scores[i];
      if (!pair.is_array() || pair.size() < 2) continue;
      double pct = pair[1].is_number() ? pair[1].get<double>() : 0.0;
      virt.push_back(value_text(pair[0]) + "(" + format_fixed(pct, 1) + "%)");
    }
  }
  return "让球" + side + line_text + "球 → 模拟 让胜" + whole(hw) + "%/让平" + whole(hd) + "%/让负" + whole(ha) +
         "% (" + join(virt, " ") + ") 倾向[" + json_str(sim, "favored") + "]";
}

std::string psychology_summary_text(const ojson& psych) {
  const ojson& gaps = json_member(psych, "gaps");
  std::vector<std::string> parts;
  for (const char* key : {"home", "draw", "away"}) {
    const ojson& g = json_member(gaps, key);
    if (!g.is_object() || g.empty()) continue;
    double gap = json_num_or(g, "gap_percent", 0.0);
    std::string mark = gap > 0 ? "热" + std::to_string(static_cast<long long>(std::trunc(gap)))
                               : "冷" + std::to_string(static_cast<long long>(std::trunc(std::fabs(gap))));
    parts.push_back(json_str(g, "outcome") + ": 市场" + whole(json_num_or(g, "market_percent", 0.0)) + "%/模型" +
                    whole(json_num_or(g, "model_percent", 0.0)) + "%(" + mark + "pt)");
  }
  return join(parts, " | ");
}

}  // namespace

ojson _make_final_prediction(const VerdictInputs& in) {
  const ojson& blended = in.blended;
  const ojson& market = in.market;
  const ojson& home_q = in.home_quality;
  const ojson& away_q = in.away_quality;
  const ojson& handicap = in.handicap;
  const double market_confidence = in.market_confidence;
  const ojson& sim = json_object_or_empty(in.handicap_sim);
  const ojson& psych = json_object_or_empty(in.psychology);
  const ojson& intent = json_object_or_empty(in.handicap_intent);
  const ojson& trap = json_object_or_empty(in.league_trap);
  const ojson& half_full = json_object_or_empty(in.half_full);
  const ojson& totals = json_object_or_empty(in.total_tactics);
  const ojson& ctx = json_object_or_empty(in.context);

  double avg = (quality_rank(home_q) + quality_rank(away_q)) / 2.0;

  const ojson& probs = json_member(blended, "probabilities");
  double bh = json_num_or(probs, "home", 0.0), bd = json_num_or(probs, "draw", 0.0),
         ba = json_num_or(probs, "away", 0.0);
  std::string direction = "平局";
  if (bh > std::max(bd, ba)) {
    direction = "主胜";
  } else if (ba > std::max(bd, bh)) {
    direction = "客胜";
  }

  ojson market_direction = nullptr;
  const ojson& implied = json_member(market, "implied_probs");
  if (implied.is_object() && !implied.empty()) {
    double mh = json_num_or(implied, "home", 0.0), md = json_num_or(implied, "draw", 0.0),
           ma = json_num_or(implied, "away", 0.0);
    if (mh > std::max(md, ma)) {
      market_direction = "主胜";
    } else if (ma > std::max(md, mh)) {
      market_direction = "客胜";
    } else if (md >= mh && md >= ma) {
      market_direction = "平局";
    }
  }
  bool agree = market_direction.is_string() && market_direction.get<std::string>() == direction;

  std::string confidence = avg >= 4 ? "高" : (avg >= 2.5 ? "中" : "低");
  if (market_confidence >= 0.3 && agree && confidence == "中") {
    confidence = "高";
  } else if (market_confidence < 0.15 && !agree && confidence == "高") {
    confidence = "中";
  }

  // A missing figure leans nowhere.
  double over = json_num_or(blended, "over_25_prob", 50.0);
  std::string total_tip = over > 60 ? "大球倾向" : (over < 40 ? "小球倾向" : "大小球均衡");

  std::string handicap_tip = sim.empty() ? "" : handicap_tip_text(sim, handicap);
  std::string psychology_summary = psych.empty() ? "" : psychology_summary_text(psych);

  std::string half_full_summary = json_str(half_full, "rhythm");
  const ojson& top_hf = json_member(half_full, "top_half_full");
  if (half_full_summary.empty() && top_hf.is_array() && !top_hf.empty() && top_hf[0].is_array() &&
      top_hf[0].size() >= 2) {
    double pct = top_hf[0][1].is_number() ? top_hf[0][1].get<double>() : 0.0;
    half_full_summary = "半全场最可能[" + value_text(top_hf[0][0]) + "](" + whole(pct) + "%)";
  }

  std::vector<std::string> warnings;
  auto quality_warning = [&](const ojson& q, const char* who) {
    std::string tier = json_str(q, "tier");
    if (tier == "orange" || tier == "red")
      warnings.push_back(json_str(q, "icon") + " " + who + "数据" + json_str(q, "rating") + "（" +
                         value_text(json_member(q, "match_count")) + "场）");
  };
  quality_warning(home_q, "主队");
  quality_warning(away_q, "客队");
  if (json_str(ctx, "rotation_risk") == "极高")
    warnings.push_back("⚠️ 首回合大比分领先，次回合大概率轮换");
  std::string implication = json_str(ctx, "tactical_implication");
  if (!implication.empty()) warnings.push_back("📋 " + implication);
  if (!sim.empty()) {
    double hw = json_num_or(sim, "win_percent", 0.0);
    double hd = json_num_or(sim, "draw_percent", 0.0);
    double ha = json_num_or(sim, "away_percent", 0.0);
    if (hd >= 20 && hd > ha && hd > hw) {
      warnings.push_back("⚽ 让平概率高(" + whole(hd) + "%)，若买不让球主胜可能'赢球输盘'，建议关注让平选项");
    } else if (ha >= 25 && ha > hw) {
      warnings.push_back("⚽ 让球后客胜(让负)概率高(" + whole(ha) + "%)，需警惕主队让球后被翻盘");
    }
  }
  auto overheated = labels_of(json_member(psych, "overheated"));
  auto undervalued = labels_of(json_member(psych, "undervalued"));
  if (!overheated.empty() && json_member(psych, "cold_risk") == true) {
    warnings.push_back("🧠 市场对" + join(overheated, "、") + "过热追捧，防范冷门（模型概率低于市场）");
  } else if (!undervalued.empty()) {
    warnings.push_back("🧠 市场忽略" + join(undervalued, "、") + "，模型概率高于市场");
  }
  if (json_str(intent, "risk") == "赢球输盘")
    warnings.push_back("🎯 " + json_str(intent, "intent") + "风险：" + json_str(intent, "detail"));
  std::string trap_warning = json_str(trap, "trap_warning");
  if (!trap_warning.empty()) warnings.push_back(trap_warning);
  // Where model and market differ most, in percentage points of one outcome;
  // only against real odds (the fallback shares carry no margin).
  const ojson& model = in.model;
  if (avg >= 3 && implied.is_object() && implied.contains("water_rate") && model.is_object() && !model.empty()) {
    struct Gap {
      const char* label;
      double model, market;
    };
    std::optional<Gap> widest;
    for (auto [key, label] : {std::pair{"home", "主胜"}, std::pair{"draw", "平局"}, std::pair{"away", "客胜"}}) {
      Gap g{label, json_num_or(model, key, 0.0), json_num_or(implied, key, 0.0) * 100.0};
      if (!widest || std::fabs(g.model - g.market) > std::fabs(widest->model - widest->market)) widest = g;
    }
    double points = std::fabs(widest->model - widest->market);
    if (points >= MODEL_MARKET_GAP_POINTS)
      warnings.push_back(std::string("💡 模型与市场分歧：") + widest->label + " 模型" + format_fixed(widest->model, 1) +
                         "% / 市场" + format_fixed(widest->market, 1) + "%，相差 " + format_fixed(points, 1) +
                         " 个百分点");
  }

  ojson blend_weight = ojson::object();
  blend_weight["model"] = json_num_or(blended, "model_weight", 0.5);
  blend_weight["market"] = json_num_or(blended, "market_weight", 0.5);

  ojson r = json_object(20);
  r["direction"] = direction;
  r["confidence"] = confidence;
  r["probabilities"] = probs;
  r["top_scores"] = json_member(blended, "top_scores");
  r["expected_total"] = json_member(blended, "expected_total_goals");
  r["total_tip"] = total_tip;
  r["handicap_tip"] = handicap_tip;
  r["handicap_sim"] = sim;
  r["handicap_intent_summary"] = json_str(intent, "detail");
  r["league_trap_summary"] = trap_warning;
  r["half_full_summary"] = half_full_summary;
  r["total_tactics_summary"] = json_str(totals, "advice");
  r["psychology_summary"] = psychology_summary;
  r["psychology"] = psych;
  r["model_market_agree"] = agree;
  r["market_direction"] = market_direction;
  r["warnings"] = warnings;
  r["data_quality_avg"] = round_to(avg, 1);
  r["blend_weight"] = std::move(blend_weight);
  return r;
}

}  // namespace corvane
