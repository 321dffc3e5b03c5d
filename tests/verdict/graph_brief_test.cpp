#include <gtest/gtest.h>

#include "verdict/graph_brief.h"

using namespace corvane;

TEST(GraphBrief, FractionsAndScoresAsWellAsTheGraphsPercentAndGrades) {
  ojson fractional = {{"home_team", "阿森纳"},
                      {"away_team", "切尔西"},
                      {"data", {{"home_total", 12}}},
                      {"data_quality", {{"home", {{"score", 0.8}}}, {"away", "差"}}},
                      {"final_prediction",
                       {{"direction", "主胜"},
                        {"total_tip", "大球倾向"},
                        {"probabilities", {{"主", 0.45}, {"平", 0.3}, {"客", 0.25}, {"x", "n/a"}, {"y", 0.1}}}}}};
  EXPECT_EQ(format_graph_brief(fractional),
            "图库队名：阿森纳 vs 切尔西\n样本：主队近况 12 场 / 客队 0 场\n数据质量：主 0.8 / 客 差\n"
            "方向：主胜  信心 \n进球：大球倾向\n概率：主45% 平30% 客25% xn/a");

  AnalysisResult er;
  er.home_team = "阿森纳";
  er.away_team = "切尔西";
  er.home_total = 12;
  er.away_total = 3;
  er.home_quality = DataQuality{"green", 12, "充足", "", "🟢"};
  er.away_quality = DataQuality{"red", 3, "不足", "样本太少", "🔴"};
  er.final_prediction = {{"direction", "主胜"},
                         {"confidence", "中"},
                         {"handicap_tip", "让球主让-1球"},
                         {"probabilities", {{"home", 45.3}, {"draw", 30.2}, {"away", 24.5}}}};
  EXPECT_EQ(
      format_graph_brief(er),
      "图库队名：阿森纳 vs 切尔西\n样本：主队近况 12 场 / 客队 3 场\n数据质量：主 🟢 充足（12场） / 客 🔴 "
      "不足（3场）\n"
      "方向：主胜  信心 中\n让球：让球主让-1球\n概率：home45% draw30% away24%");
  EXPECT_EQ(format_graph_brief(ojson::object()),
            "图库队名： vs \n样本：主队近况 0 场 / 客队 0 场\n数据质量：主 - / 客 -");
}
