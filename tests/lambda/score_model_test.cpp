/*
 * Checks the score model: calibrating and summarising λ into report text, rescoring rows read from
 * archives, the score grid with its Dixon-Coles shift, the grouping of scores into reasonable,
 * secondary and unreasonable, goal-line parsing and handicap readings, the blend with market odds,
 * and the pickers over summaries read from JSON. The fixture class points CORVANE_ROOT at a
 * temporary directory, so calibration saved by a test lands in an empty root.
 */
#include <numeric>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "lambda/calibration.h"
#include "lambda/score_model_detail.h"
#include "support/temp_dir.h"

using namespace corvane;

namespace {

class ScoreModel : public ::testing::Test {
 protected:
  TempDir root;
  // Members are built in declaration order, so the directory exists before the variable points at
  // it.
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
};

std::vector<std::string> labels(const std::vector<ScoreProb>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.score);
  return out;
}

double prob_of(const std::vector<ScoreProb>& dist, const std::string& score) {
  for (const auto& s : dist) {
    if (s.score == score) return s.p;
  }
  // -1 marks a score absent from the distribution.
  return -1;
}

// The expected report for graph λ 1.6/1.1 in 英超 under default calibration. The direct test and the
// rescoring test share it, so both paths must give the same text byte for byte.
const char* kWorkedReport =
    "周六001  英超  2026-12-19 23:00\n"
    "甲队 vs 乙队\n"
    "λ  1.31 / 1.07   净胜 +0.24   总量 2.38\n"
    "方向偏平/不明（净胜 +0.24，主44%/平24%/客32%）\n"
    "主让-1。图库净胜约 0.24，浅于让 1 球，不要按大胜穿盘来想\n"
    "\n"
    "合理   1:0 14%  0:1 11%  1:1 11%  2:1 8%  2:0 8%  0:0 8%  1:2 7%  0:2 5%  2:2 5%\n"
    "次合理 3:1 4%\n"
    "不宜   4:0 1%  0:4 1%  5:1 0%  5:0 0%  5:2 0%  1:5 0%  0:5 0%  2:5 0%";

}  // namespace

TEST_F(ScoreModel, WorkedReportByteForByte) {
  // Default calibration maps 1.6/1.1 to the 1.31/1.07 shown in the report; a null market adds no
  // odds to the probabilities.
  auto [h, a] = calibrate_lambdas(1.6, 1.1, std::nullopt, "英超");
  LambdaSummary s = summarize_lambda(h, a, -1.0, nullptr);
  EXPECT_EQ(s.dir, Direction::draw);
  EXPECT_EQ(s.p_1x2.to_json().dump(), R"({"主":0.436,"平":0.245,"客":0.319})");
  EXPECT_EQ(format_report("周六001  英超  2026-12-19 23:00", "甲队", "乙队", s), kWorkedReport);
  EXPECT_EQ(s.top.size(), 10u);
  // The grid runs 0 to 6 goals a side, 7 by 7, so 49 scores.
  EXPECT_EQ(s.all_scores.size(), 49u);
  // A note is appended after one newline at the end of the report.
  EXPECT_EQ(format_report("t", "a", "b", s, "附注").substr(format_report("t", "a", "b", s).size()), "\n附注");
}

TEST_F(ScoreModel, RescoreRowRebuildsFromRawLambdaAndReadsArchiveSummaries) {
  MatchRow row;
  row.match_num = "周六001";
  row.league = "英超";
  row.home = "甲队";
  row.away = "乙队";
  row.date = "2026-12-19";
  row.time = "23:00";
  row.goal_line = -1.0;
  row.raw_home_lambda = 1.6;
  row.raw_away_lambda = 1.1;
  row.home_lambda = 9.0;  // stale values are replaced
  row.away_lambda = 9.0;
  // Rescoring starts from the raw λ, so the 9.0 values become 1.31/1.07, while the raw values stay
  // as given.
  rescore_row(row);
  EXPECT_EQ(row.report, kWorkedReport);
  EXPECT_EQ(row.home_lambda, 1.31);
  EXPECT_EQ(row.gd, 0.24);
  EXPECT_EQ(row.total, 2.38);
  EXPECT_EQ(row.raw_home_lambda, 1.6);
  ASSERT_TRUE(row.usable());

  // A row read back from an archive without raw values is rescored from its
  // calibrated λ; the new parameters take effect at once.
  CalibParams c = default_calib();
  // A tiny dir_gap is enough for the +0.24 reading to count as home instead of draw.
  c.dir_gap = 0.001;
  save_calib(c);
  MatchRow old = MatchRow::from_json(ojson::parse(dump_json(row.to_json())));
  // With no raw home λ, rescoring takes the calibrated pair and calibrates it a second time,
  // turning home 1.31 into 1.08.
  old.raw_home_lambda = std::nullopt;
  rescore_row(old);
  EXPECT_EQ(old.summary->dir, Direction::home);
  EXPECT_EQ(old.home_lambda, 1.08);  // 1.31/1.07 calibrated again

  // No λ at all: untouched.
  MatchRow bare;
  bare.error = bare.who = "图库样本不足，λ 不可用";
  bare.report = "x";
  // A raw home λ of 0.0 alone is not enough to rescore. The comparison rebuilds the same row to
  // show nothing was added, not even a summary.
  bare.raw_home_lambda = 0.0;
  rescore_row(bare);
  EXPECT_EQ(bare.to_json(), [] {
    MatchRow b;
    b.error = b.who = "图库样本不足，λ 不可用";
    b.report = "x";
    b.raw_home_lambda = 0.0;
    return b.to_json();
  }());
}

TEST(ScoreDistribution, NormalisedStableAndDixonColesShifted) {
  auto flat = score_distribution(1.5, 1.5);
  ASSERT_EQ(flat.size(), 49u);
  double sum = 0;
  for (const auto& s : flat) sum += s.p;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // With equal λ the grid sums to 1 and 1:1 comes first.
  EXPECT_EQ(flat[0].score, "1:1");
  // Equal probabilities keep grid order: 0:1 before 1:0.
  auto l = labels(flat);
  EXPECT_LT(std::find(l.begin(), l.end(), "0:1"), std::find(l.begin(), l.end(), "1:0"));

  // rho 0.12 moves mass off 0:0 and 1:1 onto 1:0 and 0:1.
  auto dc = score_distribution(1.5, 1.5, 6, 0.12);
  EXPECT_LT(prob_of(dc, "0:0"), prob_of(flat, "0:0"));
  EXPECT_LT(prob_of(dc, "1:1"), prob_of(flat, "1:1"));
  EXPECT_GT(prob_of(dc, "1:0"), prob_of(flat, "1:0"));
  EXPECT_GT(prob_of(dc, "0:1"), prob_of(flat, "0:1"));
  // τ is floored at 0.05: huge rho cannot make 0:0 negative.
  EXPECT_GT(prob_of(score_distribution(2.0, 2.0, 6, 5.0), "0:0"), 0.0);
  // λ 0: all mass on 0 goals.
  EXPECT_EQ(score_distribution(0.0, 0.0)[0].p, 1.0);
}

TEST(ClassifyScores, GroupsFollowTheFloors) {
  // Fewer than 8 scores reach 4 %: the ten most likely, then staples (both
  // sides at most 2, not 2:2) down to 2.2 % until 12.
  auto sp = [](int h, int a, double p) {
    return ScoreProb{std::to_string(h) + ":" + std::to_string(a), h, a, p, h - a, h + a};
  };
  std::vector<ScoreProb> dist;
  for (int i = 0; i < 10; ++i) dist.push_back(sp(3 + i % 3, i, 0.039 - i * 0.0005));
  for (auto e :
       {sp(2, 2, 0.030), sp(0, 0, 0.029), sp(4, 4, 0.028), sp(1, 2, 0.025), sp(2, 0, 0.023), sp(2, 1, 0.021)}) {
    dist.push_back(e);
  }
  // The ten scores run from 3.9% down to 3.45%, all under 4%, so they fill the first ten places.
  // Staples follow: 2:2 is excluded, 0:0 (2.9%) is taken, 4:4 is too high, 1:2 (2.5%) makes
  // twelve, and 2:0 is cut.
  auto g = classify_scores(dist, 3.0, 2.8);
  EXPECT_EQ(labels(g.reasonable), (std::vector<std::string>{"3:0", "4:1", "5:2", "3:3", "4:4", "5:5", "3:6", "4:7",
                                                            "5:8", "3:9", "0:0", "1:2"}));
  // Staples beyond the 12th are not taken.
  dist.insert(dist.begin() + 10, sp(1, 0, 0.031));
  // Inserted 1:0 at 3.1% is a staple ahead of 0:0, so the twelfth place ends at 0:0 and 1:2 drops
  // out.
  EXPECT_EQ(labels(classify_scores(dist, 3.0, 2.8).reasonable).back(), "0:0");
  // Eight or more at 4 %: those, at most 12.
  auto wide = score_distribution(1.3, 1.1);
  // 1.3/1.1 spreads the mass enough for eight or more scores to reach 4%.
  auto gw = classify_scores(wide, 1.3, 1.1);
  for (const auto& s : gw.reasonable) EXPECT_GE(s.p, 0.022);
  EXPECT_LE(gw.reasonable.size(), 12u);

  // A lopsided pair: extreme but likely scores are never 不宜.
  for (auto [h, a] : {std::pair{3.8, 0.4}, std::pair{0.6, 3.5}, std::pair{1.3, 1.1}}) {
    auto d = score_distribution(h, a, 6, 0.12);
    auto gg = classify_scores(d, h, a);
    // At most 8 unreasonable and 5 secondary scores are kept; unreasonable ones stay below
    // UNREASONABLE_P and in falling order.
    EXPECT_LE(gg.unreasonable.size(), 8u);
    EXPECT_LE(gg.secondary.size(), 5u);
    for (const auto& s : gg.unreasonable) EXPECT_LT(s.p, UNREASONABLE_P) << h << " " << s.score;
    for (size_t i = 1; i < gg.unreasonable.size(); ++i) EXPECT_GE(gg.unreasonable[i - 1].p, gg.unreasonable[i].p);
  }

  // Nothing extreme below 1.5 %: the fallback takes the six least likely of
  // the scores left after 12 reasonable and 5 secondary.
  std::vector<ScoreProb> tiny;
  for (int i = 0; i < 30; ++i) tiny.push_back(ScoreProb{std::to_string(i) + ":x", 1, 1, 0.05, 0, 2});
  auto tg = classify_scores(tiny, 1.0, 1.0);
  // 30 equal scores: 12 reasonable and 5 secondary leave 17:x to 29:x, and the last six of those
  // in input order are taken.
  EXPECT_EQ(labels(tg.unreasonable), (std::vector<std::string>{"24:x", "25:x", "26:x", "27:x", "28:x", "29:x"}));
}

TEST(GoalLineAndHandicap, ParsingAndReadings) {
  struct Case {
    ojson raw;
    std::optional<double> want;
  };
  // Full-width plus, surrounding spaces and plain numbers parse; null, empty, a lone "-", text and
  // booleans read as no line.
  for (const Case& c : {Case{nullptr, std::nullopt}, Case{"", std::nullopt}, Case{"-", std::nullopt}, Case{"-1", -1.0},
                        Case{"＋1", 1.0}, Case{" +1 ", 1.0}, Case{"+0.5", 0.5}, Case{"abc", std::nullopt},
                        Case{-2.0, -2.0}, Case{true, std::nullopt}}) {
    EXPECT_EQ(parse_goal_line(c.raw), c.want) << c.raw.dump();
  }
  struct Read {
    double h, a;
    std::optional<double> line;
    const char* want;
  };
  for (const Read& r : {
           Read{1.5, 1.2, std::nullopt, "本场无让球盘，只看 λ 净胜"},
           Read{1.65, 1.2, -1.0, "主让-1。图库净胜约 0.45，浅于让 1 球，不要按大胜穿盘来想"},
           Read{2.5, 1.0, -1.0, "主让-1。图库净胜约 1.50，深于或够到 1 球，穿盘有形态支撑"},
           Read{1.8, 1.2, -1.0, "主让-1。图库净胜约 0.60，卡在 1 球附近，让平要认真看"},
           Read{1.0, 1.8, 1.0, "主受让/客让1。图库净胜约 0.80，卡在 1 球附近，让平要认真看"},
           Read{1.0, 1.2, 0.0, "主受让/客让0。图库净胜约 0.20，卡在 0 球附近，让平要认真看"},
           Read{1.0, 1.2, -0.5, "主让-0.5。图库净胜约 -0.20，浅于让 0.5 球，不要按大胜穿盘来想"},
       }) {
    // The printed net is taken from the side giving the line: home minus away for a negative line,
    // away minus home for zero or positive. 1.0/1.8 with a +1 line prints 0.80. A net of 0.45
    // under 1 reads shallow, 1.50 reads deep, and 0.60 and 0.80 read as near the line.
    EXPECT_EQ(handicap_read(r.h, r.a, r.line), r.want);
  }
  // The line is added to the home goals before comparing: 2 - 2 = 0 gives 让平, 1 + 1 beats 1 giving
  // 让胜, 0 - 0.5 < 1 gives 让负. With no line there is no result.
  EXPECT_EQ(score_vs_line(2, 0, -2.0), "让平");
  EXPECT_EQ(score_vs_line(3, 0, -2.0), "让胜");
  EXPECT_EQ(score_vs_line(1, 1, 1.0), "让胜");
  EXPECT_EQ(score_vs_line(0, 1, -0.5), "让负");
  EXPECT_EQ(score_vs_line(1, 0, std::nullopt), std::nullopt);
}

TEST_F(ScoreModel, MarketBlendOnlyWithUsableOdds) {
  // Inverse odds are normalised: 1/2, 1/4, 1/4 already sum to 1, giving 0.5 and 0.25. h/d/a keys
  // also work, and are used when win is empty.
  auto p = had_1x2(ojson{{"win", "2.00"}, {"draw", "4.00"}, {"lose", "4.00"}});
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->home, 0.5);
  EXPECT_DOUBLE_EQ(p->draw, 0.25);
  EXPECT_TRUE(had_1x2(ojson{{"h", 2.0}, {"d", 4.0}, {"a", 4.0}}).has_value());
  EXPECT_TRUE(had_1x2(ojson{{"win", ""}, {"h", "2"}, {"d", "4"}, {"a", "4"}}).has_value());
  for (const ojson& bad :
       {ojson{{"win", "1.01"}, {"draw", "8.00"}, {"lose", "15.00"}}, ojson{{"win", ""}, {"draw", ""}, {"lose", ""}},
        ojson{{"win", "x"}, {"draw", "3"}, {"lose", "3"}}, ojson("2.0"), ojson(nullptr), ojson::object()}) {
    EXPECT_FALSE(had_1x2(bad).has_value()) << bad.dump();
  }
  // The blend puts 0.62 on the market.
  LambdaSummary model = summarize_lambda(1.308, 1.068, std::nullopt, nullptr);
  LambdaSummary blended =
      summarize_lambda(1.308, 1.068, std::nullopt, ojson{{"win", "2.00"}, {"draw", "4.00"}, {"lose", "4.00"}});
  double raw_home = 0;
  // Model home mass is summed from the unblended grid.
  for (const auto& s : model.all_scores) raw_home += s.home > s.away ? s.p : 0;
  // The blended home probability is 0.38 of the model's plus 0.62 of the market's 0.5.
  EXPECT_NEAR(blended.p_1x2.home, 0.38 * raw_home + 0.62 * 0.5, 0.0005);
  EXPECT_EQ(blended.dir, Direction::home);
  EXPECT_EQ(blended.who.rfind("主队略占优（净胜 +0.24，主", 0), 0u);
}

TEST(Pickers, WorkOnSummariesReadBackFromArchives) {
  LambdaSummary s = LambdaSummary::from_json(ojson::parse(R"({
    "reasonable": [{"score": "1:0", "home": 1, "away": 0, "p": 0.14, "gd": 1, "total": 1},
                   {"score": "1:1", "home": 1, "away": 1, "p": 0.11, "gd": 0, "total": 2},
                   {"score": "2:0", "home": 2, "away": 0, "p": 0.08, "gd": 2, "total": 2},
                   {"score": "3:0", "home": 3, "away": 0, "p": 0.05, "gd": 3, "total": 3}],
    "all_scores": [{"score": "1:0", "home": 1, "away": 0, "p": 0.14, "gd": 1, "total": 1},
                   {"score": "1:1", "home": 1, "away": 1, "p": 0.11, "gd": 0, "total": 2},
                   {"score": "2:0", "home": 2, "away": 0, "p": 0.08, "gd": 2, "total": 2},
                   {"score": "0:0", "home": 0, "away": 0, "p": 0.07, "gd": 0, "total": 0},
                   {"score": "3:0", "home": 3, "away": 0, "p": 0.05, "gd": 3, "total": 3}]})"));
  // Hot scores follow reasonable in order; n 0 still yields one.
  EXPECT_EQ(labels(pick_hot_scores(s, 2)), (std::vector<std::string>{"1:0", "1:1"}));
  EXPECT_EQ(labels(pick_hot_scores(s, 0)), (std::vector<std::string>{"1:0"}));
  // Draws come from all_scores, so only 1:1 and 0:0 exist, even with n 3.
  EXPECT_EQ(labels(pick_draw_scores(s, 3)), (std::vector<std::string>{"1:1", "0:0"}));
  // At line -1 only home margins beyond 1 cover; 1:0 lands on the line and is left out.
  EXPECT_EQ(labels(pick_cover_scores(s, -1.0, 3)), (std::vector<std::string>{"2:0", "3:0"}));
  EXPECT_TRUE(pick_cover_scores(s, std::nullopt, 3).empty());
  EXPECT_EQ(labels(pick_hot_not_cover(s, -1.0, 4)), (std::vector<std::string>{"1:0", "1:1"}));
  // With no line nothing is removed, so all four reasonable scores return.
  EXPECT_EQ(pick_hot_not_cover(s, std::nullopt, 4).size(), 4u);
  // The draw mass is 1:1 plus 0:0: 0.11 + 0.07.
  EXPECT_NEAR(draw_prob(s.all_scores), 0.18, 1e-12);

  // Only `top` stored: the pickers fall back to it; nothing stored: empty lists.
  LambdaSummary top_only = LambdaSummary::from_json(
      ojson::parse(R"({"top": [{"score": "0:0", "home": 0, "away": 0, "p": 0.2, "gd": 0, "total": 0}]})"));
  EXPECT_EQ(labels(pick_hot_scores(top_only, 3)), (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(labels(pick_draw_scores(top_only, 3)), (std::vector<std::string>{"0:0"}));
  LambdaSummary none = LambdaSummary::from_json(ojson::object());
  EXPECT_TRUE(pick_hot_scores(none, 3).empty());
  // An empty list formats as a dash; with percentages each score is followed by its whole percent,
  // and picks are separated by two spaces.
  EXPECT_EQ(fmt_picks(pick_hot_scores(none, 3), true), "—");
  EXPECT_EQ(fmt_picks(pick_hot_scores(s, 2), true), "1:0 14%  1:1 11%");
  EXPECT_EQ(fmt_picks(pick_hot_scores(s, 2), false), "1:0  1:1");
}
