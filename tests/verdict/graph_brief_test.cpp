/*
 * Checks the text of format_graph_brief: the team names, sample counts and each side's quality
 * with emoji, label and match count. It also checks the direction with its confidence, the
 * handicap or totals tip, and the probabilities.
 */
#include <gtest/gtest.h>

#include "verdict/graph_brief.h"

using namespace corvane;

TEST(GraphBrief, GradesAndPercentOrFractionalProbabilities) {
  AnalysisResult er;
  er.home_team = "阿森纳";
  er.away_team = "切尔西";
  er.home_total = 12;
  er.away_total = 3;
  er.home_quality = DataQuality{"green", 12, "充足", "", "🟢"};
  er.away_quality = DataQuality{"red", 3, "不足", "样本太少", "🔴"};
  er.final_prediction.direction = "主胜";
  er.final_prediction.confidence = "中";
  er.final_prediction.handicap_tip = "让球主让-1球";
  er.final_prediction.probabilities = {45.3, 30.2, 24.5};
  EXPECT_EQ(
      format_graph_brief(er),
      "图库队名：阿森纳 vs 切尔西\n样本：主队近况 12 场 / 客队 3 场\n数据质量：主 🟢 充足（12场） / 客 🔴 "
      "不足（3场）\n"
      "方向：主胜  信心 中\n让球：让球主让-1球\n概率：home45% draw30% away24%");

  // Shares as fractions; an empty tip or direction leaves its line out.
  er.final_prediction = {};
  er.final_prediction.total_tip = "大球倾向";
  // Fractional shares print as whole percents, like percent shares do; 0.25 gives 25 here, while
  // 24.5 gave 24 above.
  er.final_prediction.probabilities = {0.45, 0.3, 0.25};
  EXPECT_EQ(
      format_graph_brief(er),
      "图库队名：阿森纳 vs 切尔西\n样本：主队近况 12 场 / 客队 3 场\n数据质量：主 🟢 充足（12场） / 客 🔴 "
      "不足（3场）\n"
      "进球：大球倾向\n概率：home45% draw30% away25%");
}
