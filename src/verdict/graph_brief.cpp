/*
 * Builds a multi-line text brief of one analysis: team names and sample sizes, both quality
 * grades, then the direction, goal and handicap tips when they are not empty, and always a
 * probabilities line.
 */
#include "verdict/graph_brief.h"

#include "base/numbers.h"

namespace corvane {

namespace {

std::string quality_text(const DataQuality& q) {
  return q.icon + " " + q.rating + "（" + std::to_string(q.match_count) + "场）";
}

std::string probabilities_line(const GridProbabilities& p) {
  // One value above 1 switches the whole line to percent. So 0.45/0.30/0.25 goes through
  // format_percent, while 45/30/25 prints as 45%.
  const bool percent = p.home > 1.0 || p.draw > 1.0 || p.away > 1.0;
  auto value = [&](double v) { return percent ? format_fixed(v, 0) + "%" : format_percent(v, 0); };
  return "概率：home" + value(p.home) + " draw" + value(p.draw) + " away" + value(p.away);
}

}  // namespace

std::string format_graph_brief(const AnalysisResult& er) {
  std::string out = "图库队名：" + er.home_team + " vs " + er.away_team + "\n" + "样本：主队近况 " +
                    std::to_string(er.home_total) + " 场 / 客队 " + std::to_string(er.away_total) + " 场";
  out += "\n数据质量：主 " + quality_text(er.home_quality) + " / 客 " + quality_text(er.away_quality);
  const FinalPrediction& fp = er.final_prediction;
  if (!fp.direction.empty()) out += "\n方向：" + fp.direction + "  信心 " + fp.confidence;
  if (!fp.total_tip.empty()) out += "\n进球：" + fp.total_tip;
  if (!fp.handicap_tip.empty()) out += "\n让球：" + fp.handicap_tip;
  out += "\n" + probabilities_line(fp.probabilities);
  return out;
}

}  // namespace corvane
