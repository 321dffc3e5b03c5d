/*
 * Folds the blended grid, the market reading and each optional signal reading into one
 * FinalPrediction, and writes it to JSON through a table of fields. make_final_prediction first
 * averages the two sides' quality ranks. That average drives the confidence grade, the rounded
 * data_quality_avg and whether warnings_of adds the model–market gap line. The direction comes
 * from the blended shares and is compared with the market's favourite to set agreement, and
 * agreement in turn moves the confidence. Warnings are appended by small helpers, so the list
 * order is the order of the calls in warnings_of.
 */
#include "verdict/final_prediction.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fields.h"
#include "base/numbers.h"
#include "base/text.h"
#include "verdict/verdict_json_detail.h"

namespace corvane {

namespace {

using verdict_detail::EmptyWhenAbsent;

const JsonField<FinalPrediction> FINAL_PREDICTION_FIELDS[] = {
    json_field<&FinalPrediction::direction>("direction"),
    json_field<&FinalPrediction::confidence>("confidence"),
    json_field<&FinalPrediction::probabilities, verdict_detail::GridProbabilitiesCodec>("probabilities"),
    json_field<&FinalPrediction::top_scores, verdict_detail::LabelledSharesCodec>("top_scores"),
    json_field<&FinalPrediction::expected_total>("expected_total"),
    json_field<&FinalPrediction::total_tip>("total_tip"),
    json_field<&FinalPrediction::handicap_tip>("handicap_tip"),
    json_field<&FinalPrediction::handicap_sim, EmptyWhenAbsent<HandicapSim>>("handicap_sim"),
    json_field<&FinalPrediction::handicap_intent_summary>("handicap_intent_summary"),
    json_field<&FinalPrediction::league_trap_summary>("league_trap_summary"),
    json_field<&FinalPrediction::half_full_summary>("half_full_summary"),
    json_field<&FinalPrediction::total_tactics_summary>("total_tactics_summary"),
    json_field<&FinalPrediction::psychology_summary>("psychology_summary"),
    json_field<&FinalPrediction::psychology, EmptyWhenAbsent<PsychologyGap>>("psychology"),
    json_field<&FinalPrediction::model_market_agree>("model_market_agree"),
    json_field<&FinalPrediction::market_direction>("market_direction"),
    json_field<&FinalPrediction::warnings, verdict_detail::StringListCodec>("warnings"),
    json_field<&FinalPrediction::data_quality_avg>("data_quality_avg"),
    {"blend_weight",
     [](const FinalPrediction& r, const char* key, ojson& out) {
       // blend_weight has no member of its own: both weights go into one object, and each is 0.5
       // when make_final_prediction saw no blend.
       out[key] = {{"model", r.model_weight}, {"market", r.market_weight}};
     },
     nullptr},
};

// Ranks run from 4 for green down to 1, and any other tier, red included, ranks 1. Two ranks
// therefore average to one of 1, 1.5, …, 4.
int quality_rank(const DataQuality& q) {
  if (q.tier == "green") return 4;
  if (q.tier == "yellow") return 3;
  if (q.tier == "orange") return 2;
  return 1;
}

std::string whole(double x) { return format_fixed(x, 0); }

// A goal line as shown: whole lines without a fraction.
std::string line_text(double line) {
  // A whole line prints as an integer with its sign, so -1 shows as "-1". Other lines, such as
  // -0.25, go through format_shortest.
  return line == std::trunc(line) ? std::to_string(static_cast<long long>(line)) : format_shortest(line);
}

// The outcome with the largest share; a tie for the top is a draw.
std::string direction_of(const GridProbabilities& p) {
  // The comparisons are strict, so equal home and away shares above the draw also fall to 平局 and
  // the direction is never empty.
  if (p.home > std::max(p.draw, p.away)) return "主胜";
  if (p.away > std::max(p.draw, p.home)) return "客胜";
  return "平局";
}

// The market's favourite outcome; none when home and away tie above the draw.
std::optional<std::string> market_direction_of(const ImpliedProbs& p) {
  if (p.home > std::max(p.draw, p.away)) return "主胜";
  if (p.away > std::max(p.draw, p.home)) return "客胜";
  // Unlike direction_of, a draw here must be at least as large as both sides. Home equal to away
  // above the draw gives no direction, and model_market_agree is then false.
  if (p.draw >= p.home && p.draw >= p.away) return "平局";
  return std::nullopt;
}

// Grade from the data quality, moved one step by a decisive market that agrees
// or an even market that does not.
std::string confidence_of(double quality_avg, double market_confidence, bool agree) {
  // Example: green and orange average 3.0, which grades 中, and a market_confidence of 0.35 with
  // agreement lifts it to 高. The grade moves at most one step, only from 中 up or from 高 down, so 低
  // never changes.
  std::string confidence = quality_avg >= 4 ? "高" : (quality_avg >= 2.5 ? "中" : "低");
  if (market_confidence >= 0.3 && agree && confidence == "中") return "高";
  if (market_confidence < 0.15 && !agree && confidence == "高") return "中";
  return confidence;
}

std::string handicap_tip_text(const HandicapSim& sim) {
  const double line = sim.handicap;
  // The line prints with its sign after the side, so a line of -1 reads 主让-1球. Only the first
  // three virtual scores are shown, in their stored order.
  const std::string side = line < 0 ? "主让" : (line > 0 ? "主受让" : "平手");
  std::vector<std::string> virt;
  for (size_t i = 0; i < sim.virtual_scores.size() && i < 3; ++i)
    virt.push_back(sim.virtual_scores[i].first + "(" + format_fixed(sim.virtual_scores[i].second, 1) + "%)");
  return "让球" + side + line_text(line) + "球 → 模拟 让胜" + whole(sim.win_percent) + "%/让平" +
         whole(sim.draw_percent) + "%/让负" + whole(sim.away_percent) + "% (" + join(virt, " ") + ") 倾向[" +
         sim.favored + "]";
}

std::string psychology_summary_text(const PsychologyGap& psych) {
  std::vector<std::string> parts;
  // There are always three parts, home, draw and away, joined with " | ".
  for (const OutcomeGap* g : {&psych.home, &psych.draw, &psych.away}) {
    const double gap = g->gap_percent;
    // Gaps truncate toward zero: 7.8 shows as 热7 and -3.2 as 冷3. A gap of exactly 0 shows as 冷0.
    std::string mark = gap > 0 ? "热" + std::to_string(static_cast<long long>(std::trunc(gap)))
                               : "冷" + std::to_string(static_cast<long long>(std::trunc(std::fabs(gap))));
    parts.push_back(g->outcome + ": 市场" + whole(g->market_percent) + "%/模型" + whole(g->model_percent) + "%(" +
                    mark + "pt)");
  }
  return join(parts, " | ");
}

std::string half_full_summary_text(const HalfFull& hf) {
  // A non-empty rhythm wins. With no rhythm and no half/full list, the empty rhythm comes back and
  // the summary stays empty.
  if (!hf.rhythm.empty() || hf.top_half_full.empty()) return hf.rhythm;
  return "半全场最可能[" + hf.top_half_full[0].first + "](" + whole(hf.top_half_full[0].second) + "%)";
}

// ---- warnings, in the order they are shown

void quality_warnings(const VerdictInputs& in, std::vector<std::string>& out) {
  // Home is checked before away, and only the orange and red tiers warn.
  for (auto [q, who] : {std::pair{&in.home_quality, "主队"}, std::pair{&in.away_quality, "客队"}})
    if (q->tier == "orange" || q->tier == "red")
      out.push_back(q->icon + " " + who + "数据" + q->rating + "（" + std::to_string(q->match_count) + "场）");
}

void context_warnings(const MatchContext& ctx, std::vector<std::string>& out) {
  // Rotation warns only on the exact grade 极高.
  if (ctx.rotation_risk == "极高") out.push_back("⚠️ 首回合大比分领先，次回合大概率轮换");
  if (!ctx.tactical_implication.empty()) out.push_back("📋 " + ctx.tactical_implication);
}

void handicap_warning(const HandicapSim& sim, std::vector<std::string>& out) {
  const double hw = sim.win_percent, hd = sim.draw_percent, ha = sim.away_percent;
  // A draw on the line must be at least 20 and strictly the largest of the three. The away check
  // runs only when the draw check fails, so at most one handicap warning is added. Example: win
  // 40, draw 22, away 38 adds none, since 22 < 40 and 38 < 40.
  if (hd >= 20 && hd > ha && hd > hw) {
    out.push_back("⚽ 让平概率高(" + whole(hd) + "%)，若买不让球主胜可能'赢球输盘'，建议关注让平选项");
  } else if (ha >= 25 && ha > hw) {
    out.push_back("⚽ 让球后客胜(让负)概率高(" + whole(ha) + "%)，需警惕主队让球后被翻盘");
  }
}

void psychology_warning(const PsychologyGap& psych, std::vector<std::string>& out) {
  // Overheated outcomes warn only when cold_risk is set. Otherwise undervalued ones may warn
  // instead, so the two are never both added.
  if (!psych.overheated.empty() && psych.cold_risk) {
    out.push_back("🧠 市场对" + join(psych.overheated, "、") + "过热追捧，防范冷门（模型概率低于市场）");
  } else if (!psych.undervalued.empty()) {
    out.push_back("🧠 市场忽略" + join(psych.undervalued, "、") + "，模型概率高于市场");
  }
}

// Where model and market differ most, in percentage points of one outcome; only
// with fair data and against real odds (the stand-in shares carry no margin).
void model_market_gap_warning(const GridProbabilities& model, const ImpliedProbs& implied,
                              std::vector<std::string>& out) {
  struct Gap {
    const char* label;
    double model, market;
  };
  // Model shares are already percent and implied shares are fractions, hence the factor 100.
  const Gap gaps[] = {{"主胜", model.home, implied.home * 100.0},
                      {"平局", model.draw, implied.draw * 100.0},
                      {"客胜", model.away, implied.away * 100.0}};
  const Gap* widest = &gaps[0];
  // The strict > keeps the earliest of equal gaps, so ties favour home, then draw. Example: a
  // model home share of 55 against a market of 0.42 gives 13 points, which meets the 10-point
  // threshold.
  for (const Gap& g : gaps)
    if (std::fabs(g.model - g.market) > std::fabs(widest->model - widest->market)) widest = &g;
  const double points = std::fabs(widest->model - widest->market);
  if (points >= MODEL_MARKET_GAP_POINTS)
    out.push_back(std::string("💡 模型与市场分歧：") + widest->label + " 模型" + format_fixed(widest->model, 1) +
                  "% / 市场" + format_fixed(widest->market, 1) + "%，相差 " + format_fixed(points, 1) + " 个百分点");
}

std::vector<std::string> warnings_of(const VerdictInputs& in, double quality_avg) {
  std::vector<std::string> out;
  quality_warnings(in, out);
  context_warnings(in.context, out);
  if (in.handicap_sim) handicap_warning(*in.handicap_sim, out);
  if (in.psychology) psychology_warning(*in.psychology, out);
  // Only the exact risk 赢球输盘 adds the intent line.
  if (in.handicap_intent && in.handicap_intent->risk == "赢球输盘")
    out.push_back("🎯 " + in.handicap_intent->intent + "风险：" + in.handicap_intent->detail);
  if (in.league_trap && !in.league_trap->trap_warning.empty()) out.push_back(in.league_trap->trap_warning);
  // The gap warning needs an average quality of at least 3, a market whose shares carry a
  // water_rate, and the model's own shares.
  if (quality_avg >= 3 && in.market && in.market->from_odds() && in.model)
    model_market_gap_warning(*in.model, in.market->implied_probs, out);
  return out;
}

}  // namespace

ojson FinalPrediction::to_json() const { return write_json_fields(*this, FINAL_PREDICTION_FIELDS); }

FinalPrediction make_final_prediction(const VerdictInputs& in) {
  FinalPrediction r;
  // The ranks are averaged first because confidence, warnings and data_quality_avg all read the
  // result.
  const double quality_avg = (quality_rank(in.home_quality) + quality_rank(in.away_quality)) / 2.0;
  r.direction = direction_of(in.blended.probabilities);
  if (in.market) r.market_direction = market_direction_of(in.market->implied_probs);
  // An optional is compared with a string here: with no market entry, market_direction is empty
  // and agreement is false.
  r.model_market_agree = r.market_direction == r.direction;
  r.confidence = confidence_of(quality_avg, in.market_confidence, r.model_market_agree);
  r.probabilities = in.blended.probabilities;
  r.top_scores = in.blended.top_scores;
  r.expected_total = in.blended.expected_total_goals;
  const double over = in.blended.over_25_prob;
  // The thresholds read over_25_prob on a 0–100 scale. A value of exactly 60 or exactly 40 gives
  // 大小球均衡.
  r.total_tip = over > 60 ? "大球倾向" : (over < 40 ? "小球倾向" : "大小球均衡");
  if (in.handicap_sim) r.handicap_tip = handicap_tip_text(*in.handicap_sim);
  // The simulation is copied whole, so the JSON carries both the tip text and the raw numbers;
  // psychology is copied the same way below.
  r.handicap_sim = in.handicap_sim;
  if (in.handicap_intent) r.handicap_intent_summary = in.handicap_intent->detail;
  if (in.league_trap) r.league_trap_summary = in.league_trap->trap_warning;
  if (in.half_full) r.half_full_summary = half_full_summary_text(*in.half_full);
  if (in.total_tactics) r.total_tactics_summary = in.total_tactics->advice;
  if (in.psychology) r.psychology_summary = psychology_summary_text(*in.psychology);
  r.psychology = in.psychology;
  r.warnings = warnings_of(in, quality_avg);
  r.data_quality_avg = round_to(quality_avg, 1);
  // Without a blend, the weights keep their defaults of 0.5 each.
  if (in.blend) {
    r.model_weight = in.blend->model_weight;
    r.market_weight = in.blend->market_weight;
  }
  return r;
}

}  // namespace corvane
