/*
 * Checks MatchRow's JSON form: the order in which it writes keys, that a written record reads back
 * equal, how it reads missing or mistyped keys, and how unknown model or direction values are
 * logged and replaced. One hand-filled row with a single-score summary serves as the round-trip
 * sample. A LogCapture on the archive channel counts the lines written for unrecognised values.
 */
#include <gtest/gtest.h>

#include "lambda/match_row.h"
#include "support/log_capture.h"

using namespace corvane;

namespace {

// Every written field is set, so the round trip covers each key; the one-score list serves as top,
// reasonable and all_scores.
MatchRow sample_row() {
  MatchRow r;
  r.match_num = "周六001";
  r.league = "英超";
  r.home = "甲队";
  r.away = "乙队";
  r.date = "2026-12-19";
  r.time = "23:00";
  r.goal_line = -1.0;
  // Odds are kept as text, and to_json must write them back with the same strings and key order.
  r.hhad = ojson{{"win", "3.10"}, {"draw", "3.30"}, {"lose", "2.05"}, {"goal_line", "-1"}};
  r.had = ojson{{"win", "1.80"}, {"draw", "3.40"}, {"lose", "4.00"}};
  r.raw_home_lambda = 1.6;
  r.raw_away_lambda = 1.1;
  r.home_lambda = 1.31;
  r.away_lambda = 1.07;
  r.gd = 0.24;
  r.total = 2.38;
  r.who = "方向偏平";
  LambdaSummary s;
  s.home_lambda = 1.31;
  s.away_lambda = 1.07;
  s.gd = 0.24;
  s.total = 2.38;
  s.dir = Direction::draw;
  s.p_1x2 = Probs1x2{0.436, 0.245, 0.319, true};
  s.top = {ScoreProb{"1:0", 1, 0, 0.14, 1, 1}};
  s.reasonable = s.top;
  s.all_scores = s.top;
  r.summary = s;
  r.report = "周六001  英超";
  return r;
}

}  // namespace

TEST(MatchRowJson, WritesKeysInRecordOrderAndReadsBackEqual) {
  ojson j = sample_row().to_json();
  std::vector<std::string> keys;
  // The list only matches if ojson keeps insertion order, so this checks write order; error is
  // written although the sample never sets it.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"match_num", "league", "home", "away", "date", "time", "goal_line", "hhad",
                                            "had", "raw_home_lambda", "raw_away_lambda", "home_lambda", "away_lambda",
                                            "gd", "total", "who", "summary", "report", "error"}));
  std::vector<std::string> skeys;
  for (auto it = j["summary"].begin(); it != j["summary"].end(); ++it) skeys.push_back(it.key());
  EXPECT_EQ(skeys,
            (std::vector<std::string>{"home_lambda", "away_lambda", "gd", "total", "who", "dir", "p_1x2", "top",
                                      "reasonable", "secondary", "unreasonable", "handicap_note", "all_scores"}));
  // p_1x2 is written under the 主, 平 and 客 keys.
  EXPECT_EQ(j["summary"]["p_1x2"].dump(), R"({"主":0.436,"平":0.245,"客":0.319})");
  EXPECT_EQ(j["hhad"].dump(), R"({"win":"3.10","draw":"3.30","lose":"2.05","goal_line":"-1"})");

  // Text of the record survives a write and a read unchanged.
  MatchRow back = MatchRow::from_json(ojson::parse(dump_json(j)));
  EXPECT_EQ(back.to_json(), j);
  ASSERT_TRUE(back.usable());
  EXPECT_EQ(back.summary->reasonable.at(0).score, "1:0");
}

TEST(MatchRowJson, ReadsTolerantly) {
  // Unknown keys, wrong types and missing keys read as empty; an empty summary is none.
  ojson j = ojson::parse(R"({"match_num": 7, "home": "甲", "extra": [1], "goal_line": null,
                             "had": "x", "gd": 0.5, "summary": {}})");
  MatchRow r = MatchRow::from_json(j);
  // A number where match_num expects text reads as empty and is not converted.
  EXPECT_EQ(r.match_num, "");
  EXPECT_EQ(r.home, "甲");
  EXPECT_FALSE(r.goal_line.has_value());
  // had of the wrong type reads as an empty object, not null.
  EXPECT_TRUE(r.had.is_object() && r.had.empty());
  EXPECT_FALSE(r.summary.has_value());
  EXPECT_FALSE(r.usable());
  // An absent summary is written as null.
  EXPECT_EQ(r.to_json()["summary"], nullptr);

  // A summary with missing lists and probabilities still reads.
  MatchRow s = MatchRow::from_json(ojson::parse(R"({"gd": 0.1, "summary": {"dir": "主"}})"));
  // A summary holding only dir makes the row usable, with its lists empty, probabilities absent
  // and λ unset.
  ASSERT_TRUE(s.usable());
  EXPECT_TRUE(s.summary->all_scores.empty());
  EXPECT_FALSE(s.summary->p_1x2.present);
  EXPECT_FALSE(s.summary->home_lambda.has_value());
  // A top-level array reads as an empty, unusable row without throwing.
  EXPECT_FALSE(MatchRow::from_json(ojson::array()).usable());
}

TEST(MatchRowJson, ModelAndDirectionKeysThatNameNothingAreSaid) {
  LogCapture log("archive");
  // Known keys read back as themselves; the recipe writes no model keys.
  MatchRow dc = MatchRow::from_json(
      ojson::parse(R"({"gd": 0.1, "summary": {"dir": "客"}, "lambda_model": "dc", "model_rho": -0.05})"));
  // model_rho is accepted silently, with no log line.
  EXPECT_EQ(dc.lambda_model, LambdaModel::dc);
  EXPECT_EQ(dc.summary->dir, Direction::away);
  EXPECT_EQ(dc.to_json()["lambda_model"], "dc");
  // recipe is not written back, so a recipe row has no lambda_model key.
  EXPECT_FALSE(MatchRow::from_json(ojson::parse(R"({"lambda_model": "recipe"})")).to_json().contains("lambda_model"));
  EXPECT_TRUE(log.lines().empty());

  struct Case {
    const char* json;
    const char* said;
  } cases[] = {
      {R"({"gd": 0.1, "summary": {"dir": "右"}, "lambda_model": "dc"})", "方向无法识别：右"},
      {R"({"gd": 0.1, "summary": {"dir": 3}})", "方向无法识别：3"},
      {R"({"lambda_model": "elo"})", "λ 模型无法识别：elo"},
      {R"({"lambda_model": 2})", "λ 模型无法识别：2"},
  };
  // Each unrecognised value is logged once, as written, whether it is text or a number, and a
  // summary's direction falls back to none.
  for (const auto& c : cases) {
    MatchRow r = MatchRow::from_json(ojson::parse(c.json));
    EXPECT_EQ(log.count(c.said), 1u) << c.json;
    if (r.summary) {
      EXPECT_EQ(r.summary->dir, Direction::none) << c.json;
    }
  }
  // An unknown model falls back to recipe.
  EXPECT_EQ(MatchRow::from_json(ojson::parse(R"({"lambda_model": "elo"})")).lambda_model, LambdaModel::recipe);
}
