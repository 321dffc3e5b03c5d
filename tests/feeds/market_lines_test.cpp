/*
 * Unit tests for the market-line helpers. They cover reading one price, taking a win/draw/lose
 * triple from long or short keys, and deriving a triple from correct-score prices. They also cover
 * picking the cheapest labelled prices and formatting the summary lines for a whole market object.
 * Every case is small literal JSON passed through J, and doubles are compared exactly, so expected
 * values must be the exact parse of the decimal or the helper's rounded output.
 */
#include <gtest/gtest.h>

#include "base/json_file.h"
#include "feeds/market_lines_detail.h"

using namespace corvane;

namespace {
// Parses the literal as JSON; the tests hand it only well-formed text.
ojson J(const char* text) { return ojson::parse(text); }
}  // namespace

TEST(MarketLines, OddsValueReading) {
  // Both the quoted and the bare number read as prices, and the padded string shows surrounding
  // spaces are trimmed.
  EXPECT_EQ(odds_float(J("\"2.10\"")), 2.1);
  EXPECT_EQ(odds_float(J("3.5")), 3.5);
  EXPECT_EQ(odds_float(J("\" 1.44 \"")), 1.44);
  // Null, empty, a dash, non-numeric text and containers all give no value rather than zero.
  for (const char* bad : {"null", "\"\"", "\"-\"", "\"abc\"", "{}", "[]"}) EXPECT_FALSE(odds_float(J(bad))) << bad;
}

TEST(MarketLines, HadTriple) {
  auto t = had_triple(J(R"({"h":"1.80","d":"3.40","a":"4.10"})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->win, 1.8);
  EXPECT_EQ(t->lose, 4.1);
  // The long key wins over the short one; an empty long key falls back to the short one.
  t = had_triple(J(R"({"win":"2.00","h":"9.0","draw":"","d":"3.1","lose":"3.3"})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->win, 2.0);
  EXPECT_EQ(t->draw, 3.1);
  // Rejected in turn: an empty draw with no short key to fall back on, a price of exactly 1.00, a
  // zero price, a non-object and null.
  for (const char* bad : {R"({"win":"2.10","draw":"","lose":"3.00"})", R"({"win":"1.00","draw":"3","lose":"3"})",
                          R"({"win":"0","draw":"3","lose":"3"})", R"("2.1/3.0/3.0")", "null"})
    EXPECT_FALSE(had_triple(J(bad))) << bad;
}

TEST(MarketLines, WdlFromCorrectScores) {
  ojson crs = J(R"({"1:0":"6.50","2:0":"9.00","2:1":"8.00","0:0":"9.50","1:1":"6.00","0:1":"8.50"})");
  auto t = derive_wdl_from_crs(crs);
  ASSERT_TRUE(t);
  // Each outcome combines its scores as one over the sum of inverse prices, rounded to three
  // places. For the win, 1/6.5 + 1/9 + 1/8 = 0.38996, whose inverse is 2.5644, giving 2.564. The
  // draw from 9.5 and 6.0 gives 3.677, and the lone away price stays 8.5.
  EXPECT_EQ(t->win, 2.564);
  EXPECT_EQ(t->draw, 3.677);
  EXPECT_EQ(t->lose, 8.5);

  // Other separators and the "other" outcomes count; 平其他 and unusable odds do not.
  t = derive_wdl_from_crs(J(R"({"1-0":"6.50","2：0":"9.00","胜其他":"8.00","0:0":"9.50","平其他":"2.0",
                                 "1:1":"6.00","客其他":"8.50","3:3":"1.00","4:4":"-"})"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->win, 2.564);
  EXPECT_EQ(t->lose, 8.5);

  ojson five = crs;
  five.erase("0:1");
  EXPECT_FALSE(derive_wdl_from_crs(five));
  EXPECT_FALSE(derive_wdl_from_crs(J(R"({"1:0":"6","2:0":"7","3:0":"8","2:1":"9","3:1":"10","4:0":"11"})")));
  // An entry at 1.00 is not counted, so six listed scores are only five.
  ojson with_one = five;
  with_one["3:3"] = "1.00";
  EXPECT_FALSE(derive_wdl_from_crs(with_one));
  EXPECT_FALSE(derive_wdl_from_crs(J("{}")));
  EXPECT_FALSE(derive_wdl_from_crs(J("[]")));
}

TEST(MarketLines, Cheapest) {
  // Sorted ascending and cut to the limit; b at 1.0 is no price and is dropped; each entry shows
  // one decimal and entries are joined by two spaces.
  EXPECT_EQ(cheapest({{"a", 3.0}, {"b", 1.0}, {"c", 2.5}}, 3), "c@2.5  a@3.0");
  // Missing prices are skipped and the tied x and z keep their input order; the limit of 2 leaves
  // out w.
  EXPECT_EQ(cheapest({{"x", 2.0}, {"y", std::nullopt}, {"z", 2.0}, {"w", 12.0}}, 2), "x@2.0  z@2.0");
  // With nothing usable the result is the empty string.
  EXPECT_EQ(cheapest({{"b", 1.0}, {"n", std::nullopt}}), "");
}

TEST(MarketLines, SummaryLines) {
  ojson m = J(R"({
    "had": {"win":"2.10","draw":"","lose":"3.00"},
    "hhad": {"win":"1.95","draw":"3.30","lose":"3.25","goal_line":"-1"},
    "crs": {"1:0":"6.50","0:0":"9.50","1:1":"6.00","2:1":"abc","0:1":"8.50"},
    "ttg": {"1":"8.0","2":"3.2","3":"2.9","4":"4.5","0":"1.00"},
    "hafu": {"胜-胜":"3.10","平-平":"4.50","负-负":"","平-胜":"5.00"},
    "_odds_source": "jczq_crs"})");
  std::vector<std::string> want = {
      "     让球HHAD -1: 1.95/3.30/3.25  ※让球过大，竞彩未开不让球胜平负",
      "     比分倾向: 1:1@6.0  1:0@6.5  0:1@8.5（已反推胜平负）",
      "     总进球: 3球@2.9  2球@3.2  4球@4.5  1球@8.0  大2.5隐含≈56%",
      "     半全场倾向: 胜-胜@3.1  平-平@4.5  平-胜@5.0",
  };
  // The had triple has an empty draw, so the hhad line carries the note. The 0 total at 1.00 is
  // dropped and 2:1 "abc" is skipped. The over-2.5 share is (1/2.9 + 1/4.5) / (1/8 + 1/3.2 + 1/2.9
  // + 1/4.5) = 0.567 / 1.0045, which is about 56%.
  EXPECT_EQ(format_jc_market_lines(m), want);

  // Short keys, a valid triple (no note), "+" totals listed and summed, unknown line "?".
  ojson s = J(R"({"had":{"h":"1.50","d":"4.0","a":"5.5"},"hhad":{"h":"2.5","d":"3.2","a":"2.4"},
                  "ttg":{"7+":"20.0","2":"3.0","x":"2.0"}})");
  std::vector<std::string> want_s = {"     让球HHAD ?: 2.5/3.2/2.4",
                                     "     总进球: x@2.0  2球@3.0  7+@20.0  大2.5隐含≈13%"};
  // The "x" total is listed but left out of the share, so 13% comes from (1/20) / (1/20 + 1/3).
  EXPECT_EQ(format_jc_market_lines(s), want_s);

  // Each of these markets yields no lines at all.
  for (const char* none :
       {R"({"hhad":{"win":"0","draw":"3","lose":"3","goal_line":"-1"}})",
        R"({"hhad":{"win":"","draw":"3","lose":"3"}})", R"({"crs":{},"ttg":"x","hafu":[]})", R"({"crs":{"1:0":"-"}})"})
    EXPECT_TRUE(format_jc_market_lines(J(none)).empty()) << none;
}
