/*
 * Checks the match filters and ticket builders against hand-made rows from the row fixture: play
 * rules, filter modes, confidence values, win/draw/loss option picks with their on-sale check,
 * per-play rankings, ticket splitting and total-goals buckets. Small helpers reduce rows and picks
 * to match numbers or labels, so a whole ordering can be compared in one assertion. Tests that
 * build rows through analysed() first point CORVANE_ROOT at a fresh temporary directory.
 * Calibration then reads from an empty root.
 */
#include <gtest/gtest.h>

#include "lambda/match_filters_detail.h"
#include "row_fixture.h"
#include "support/temp_dir.h"

using namespace corvane;
using namespace corvane::testing_rows;

namespace {

// Keeps input order, so a filter or ranking result compares as a plain list of match numbers.
std::vector<std::string> nums(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.match_num);
  return out;
}

// Collects each pick's score field; for win/draw/loss picks that field holds the outcome label the
// HadOptions tests compare.
std::vector<std::string> labels(const std::vector<TicketPick>& picks) {
  std::vector<std::string> out;
  for (const auto& p : picks) out.push_back(p.score);
  return out;
}

// Builds n rows numbered 1 to n with gd rising 0.1 per row, so n = 3 gives gd 0.1, 0.2 and 0.3 (up
// to rounding). The last row's number always equals n, which the leftover check in SplitTickets
// relies on.
Rows numbered(int n) {
  Rows rows;
  for (int i = 1; i <= n; ++i) {
    MatchRow r = reading(0.1 * i, 0.4, 0.3, 0.3);
    // reading() names rows from their gd, so the number is overwritten here.
    r.match_num = std::to_string(i);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

// Every rule in PLAY_RULES must have min_n 2, and an unknown play key throws std::out_of_range
// instead of falling back to some rule.
TEST(PlayRules, OfficialLimits) {
  EXPECT_EQ(play_rule("had").max_n, 8);
  EXPECT_EQ(play_rule("hhad").label, "让球胜平负");
  EXPECT_EQ(play_rule("ttg").max_n, 6);
  EXPECT_EQ(play_rule("crs").max_n, 4);
  EXPECT_EQ(play_rule("hafu").pass_name, "4串1");
  for (const auto& r : PLAY_RULES) EXPECT_EQ(r.min_n, 2);
  EXPECT_THROW(play_rule("xyz"), std::out_of_range);
}

TEST(MatchFilter, Modes) {
  MatchRow bare = without_summary("x");
  // A deep line without a summary still fails every mode but all, so the line alone never lets a
  // row through.
  bare.goal_line = -2.0;
  // The window's labels name the modes; they and their order come from the table.
  std::vector<std::string> labels;
  for (const auto& info : FILTER_MODES) {
    labels.emplace_back(info.label);
    // Each table entry must map label to mode and mode to label, both ways.
    EXPECT_EQ(parse_filter_mode(info.label), info.mode);
    EXPECT_EQ(filter_mode_info(info.mode).label, info.label);
    EXPECT_EQ(match_filter(bare, info.mode), info.mode == FilterMode::all) << info.label;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"全部", "深让", "近乎", "大球", "小球", "主强", "客强", "盘深于形态"}));
  // Unknown and empty labels give an empty optional, not all.
  EXPECT_FALSE(parse_filter_mode("其他"));
  EXPECT_FALSE(parse_filter_mode(""));

  struct Case {
    MatchRow row;
    const char* mode;
    double band, hc;
    bool want;
  };
  // Band and handicap threshold are given per case. A -1.0 line fails 深让 at threshold 2.0 but
  // passes at 1.0, and a 2.0 line passes with either sign. gd -0.30 fails 近乎 once the band is
  // 0.25. The goal and strength modes are inclusive at 4.0, 2.6 and 0.8. 盘深于形态 passes with the 浅于
  // note and fails with the 卡在 one.
  const Case cases[] = {
      {reading(0.5, .4, .3, .3, "", -2.0), "深让", 0.35, 2.0, true},
      {reading(0.5, .4, .3, .3, "", 2.0), "深让", 0.35, 2.0, true},
      {reading(0.5, .4, .3, .3, "", -1.0), "深让", 0.35, 2.0, false},
      {reading(0.5, .4, .3, .3, "", -1.0), "深让", 0.35, 1.0, true},
      {reading(0.5, .4, .3, .3), "深让", 0.35, 0.0, false},  // no line
      {reading(0.30, .35, .27, .38), "近乎", 0.35, 2.0, true},
      {reading(0.30, .37, .26, .37), "近乎", 0.35, 2.0, false},
      {reading(-0.30, .35, .30, .35), "近乎", 0.25, 2.0, false},
      {reading(0.3, .4, .3, .3, "", {}, 4.0), "大球", 0.35, 2.0, true},
      {reading(0.3, .4, .3, .3, "", {}, 3.99), "大球", 0.35, 2.0, false},
      {reading(0.3, .4, .3, .3, "", {}, 2.6), "小球", 0.35, 2.0, true},
      {reading(0.3, .4, .3, .3, "", {}, 2.61), "小球", 0.35, 2.0, false},
      {reading(0.8, .4, .3, .3), "主强", 0.35, 2.0, true},
      {reading(0.79, .4, .3, .3), "主强", 0.35, 2.0, false},
      {reading(-0.8, .4, .3, .3), "客强", 0.35, 2.0, true},
      {reading(0.3, .4, .3, .3, "", -1.0, 2.5, "主让-1。图库净胜约 0.30，浅于让 1 球"), "盘深于形态", 0.35, 2.0, true},
      {reading(0.3, .4, .3, .3, "", -1.0, 2.5, "主让-1。卡在 1 球附近"), "盘深于形态", 0.35, 2.0, false},
  };
  for (const auto& c : cases) {
    // Every case names a listed label, so value() always has a value; the message prints 99 when
    // the row has no line.
    EXPECT_EQ(match_filter(c.row, parse_filter_mode(c.mode).value(), c.band, c.hc), c.want)
        << c.mode << " gd " << *c.row.gd << " line " << c.row.goal_line.value_or(99);
  }
}

TEST(Confidence, WorkedValues) {
  struct Draw {
    double gd, pd, want;
  };
  // Draw confidence is symmetric in gd: 0.10 and -0.10 both give 0.506 at draw probability 0.30.
  // It drops to 0 between |gd| 0.22 and 0.23, and between draw probabilities 0.27 and 0.26.
  for (const Draw& c : {Draw{0.10, 0.30, 0.506}, Draw{0.0, 0.27, 0.65}, Draw{0.22, 0.45, 0.5}, Draw{0.23, 0.45, 0.0},
                        Draw{0.0, 0.26, 0.0}, Draw{-0.10, 0.30, 0.506}}) {
    EXPECT_EQ(draw_confidence(reading(c.gd, 0.4, c.pd, 0.3)), c.want) << c.gd << " " << c.pd;
  }
  struct Had {
    double ph, pd, pa, gd, want;
  };
  // The away case mirrors the home case at 0.897. A 0.2 gd or a home probability of only 0.40
  // gives 0. EXPECT_EQ means the results are rounded to these exact values.
  for (const Had& c :
       {Had{0.55, 0.25, 0.20, 0.8, 0.897}, Had{0.45, 0.30, 0.25, 0.4, 0.242}, Had{0.40, 0.31, 0.29, 0.8, 0.0},
        Had{0.55, 0.25, 0.20, 0.2, 0.0}, Had{0.20, 0.25, 0.55, -0.8, 0.897}}) {
    EXPECT_EQ(had_confidence(reading(c.gd, c.ph, c.pd, c.pa)), c.want) << c.ph << " " << c.gd;
  }
  // The summary's gd wins; the row's is the fallback when the summary has none.
  MatchRow r = reading(0.10, 0.4, 0.30, 0.3);
  r.gd = 0.5;
  EXPECT_EQ(draw_confidence(r), 0.506);
  r.summary->gd.reset();
  r.gd = 0.10;
  EXPECT_EQ(draw_confidence(r), 0.506);
}

TEST(HadOptions, DirectionGapAndMargin) {
  struct Case {
    MatchRow row;
    std::vector<std::string> want;
  };
  // With the same probabilities, gd 0.60 gives only 胜, while gd 0.50 adds 平 as a second option. A
  // 0.09 gap between the top two probabilities, a draw direction or |gd| under 0.22 gives nothing.
  // The away side mirrors this with 负.
  const Case cases[] = {
      {reading(0.60, 0.50, 0.30, 0.20, "主"), {"胜"}},  {reading(0.50, 0.50, 0.30, 0.20, "主"), {"胜", "平"}},
      {reading(0.60, 0.40, 0.31, 0.29, "主"), {}},                                                    // gap 0.09
      {reading(0.60, 0.50, 0.30, 0.20, "平"), {}},      {reading(0.20, 0.50, 0.30, 0.20, "主"), {}},  // |gd| < 0.22
      {reading(-0.70, 0.15, 0.25, 0.60, "客"), {"负"}}, {reading(-0.40, 0.15, 0.35, 0.50, "客"), {"负", "平"}},
      {reading(0.60, 0.50, 0.30, 0.20, ""), {"胜"}},  // no dir: the most likely label
  };
  for (const auto& c : cases) EXPECT_EQ(labels(pick_had_options(c.row)), c.want) << *c.row.gd;
  // The second option carries the draw probability as its p.
  EXPECT_DOUBLE_EQ(pick_had_options(reading(0.5, 0.5, 0.3, 0.2, "主"))[1].p, 0.3);
}

TEST(HadOptions, OnlyWhenTheWinDrawLossPoolIsOnSale) {
  // A clear home favourite that would get 胜; whether it may depends on its pool.
  struct Case {
    ojson had;
    bool on_sale;
  };
  // A pool is on sale only with all three of win, draw and lose priced, as non-empty strings or as
  // numbers. Any empty or null price, h/d/a keys, an empty object or null counts as off sale.
  const Case cases[] = {
      {{{"win", "1.30"}, {"draw", "5.00"}, {"lose", "9.00"}}, true},
      {{{"win", 1.3}, {"draw", 5.0}, {"lose", 9.0}}, true},
      {ojson::object(), false},  // handicap-only match: the feed's `had` is {}
      {{{"win", ""}, {"draw", ""}, {"lose", ""}}, false},
      {{{"win", "1.30"}, {"draw", "5.00"}, {"lose", ""}}, false},
      {{{"win", "1.30"}, {"draw", nullptr}, {"lose", "9.00"}}, false},
      {{{"h", "1.30"}, {"d", "5.00"}, {"a", "9.00"}}, false},  // not the row's keys
      {nullptr, false},
  };
  for (const auto& c : cases) {
    MatchRow r = reading(0.9, 0.60, 0.22, 0.18, "主");
    r.had = c.had;
    EXPECT_EQ(had_on_sale(r), c.on_sale) << c.had.dump();
    // Off sale removes the 胜 pick even though this reading alone earns it.
    EXPECT_EQ(labels(pick_had_options(r)), c.on_sale ? std::vector<std::string>{"胜"} : std::vector<std::string>{})
        << c.had.dump();
  }

  // rank_for_had leaves the handicap-only rows out, whatever their reading.
  Rows rows = {reading(1.5, .80, .12, .08, "主"), reading(0.9, .60, .22, .18, "主"), reading(-1.2, .10, .15, .75, "客"),
               reading(0.6, .55, .25, .20, "主")};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].match_num = std::to_string(i);
  rows[0].had = ojson::object();
  rows[2].had = ojson::object();
  // Rows 0 and 2 are the strongest readings, yet both are dropped, leaving 1 and 3 in ranking
  // order.
  EXPECT_EQ(nums(rank_for_had(rows)), (std::vector<std::string>{"1", "3"}));
}

TEST(Rankings, OrdersAndDropsUnusableRows) {
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
  Rows rows = {analysed("A", "a", "b", 2.6, 0.8, -1.0),           without_summary("X"),
               analysed("B", "a", "b", 1.3, 1.3, -0.5),           analysed("C", "a", "b", 1.0, 2.6, 1.5),
               analysed("D", "a", "b", 1.35, 1.25, std::nullopt), analysed("E", "a", "b", 3.4, 2.8, -2.0)};
  // Only the row without a summary is dropped; the rest keep input order.
  EXPECT_EQ(nums(usable_rows(rows)), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

  // Most level first; equal |gd| by the larger model draw mass (the lower total).
  Rows level = {analysed("hi", "a", "b", 2.5, 2.5), analysed("lo", "a", "b", 1.0, 1.0), rows[0]};
  // lo and hi start from equal λ pairs, and lo's lower total puts it first. A, built from 2.6
  // against 0.8, is far from level and comes last.
  EXPECT_EQ(nums(rank_for_draw(level)), (std::vector<std::string>{"lo", "hi", "A"}));

  // B and D have the same total and keep their order both ways.
  EXPECT_EQ(nums(rank_for_ttg(rows, "over")), (std::vector<std::string>{"E", "C", "A", "B", "D"}));
  EXPECT_EQ(nums(rank_for_ttg(rows, "under")), (std::vector<std::string>{"B", "D", "A", "C", "E"}));
  // auto ranks exactly as over does.
  EXPECT_EQ(nums(rank_for_ttg(rows, "auto")), nums(rank_for_ttg(rows, "over")));

  // Concentrated score mass first: low totals concentrate their mass.
  Rows crs = rank_for_crs(rows, 3);
  // All five usable rows are kept; the loop then checks that the top-3 score mass never rises down
  // the list.
  ASSERT_EQ(crs.size(), 5u);
  double prev = 1.0;
  for (const auto& r : crs) {
    double mass = 0;
    for (const auto& s : pick_hot_scores(*r.summary, 3)) mass += s.p;
    EXPECT_LE(mass, prev + 1e-12);
    prev = mass;
  }

  // Shallow readings first, then the deeper line, then the larger mismatch.
  Rows hc = {reading(1.0, .5, .3, .2, "主", -1.0, 2.5, "卡在"), reading(0.2, .4, .3, .3, "平", -0.5, 2.5, "浅于"),
             reading(0.3, .4, .3, .3, "平", -1.5, 2.5, "浅于"), reading(0.9, .4, .3, .3, "主", -1.5, 2.5, "浅于"),
             reading(0.5, .4, .3, .3, "主", std::nullopt, 2.5, "")};
  for (size_t i = 0; i < hc.size(); ++i) hc[i].match_num = std::to_string(i);
  // Rows 1, 2 and 3 read 浅于 and lead the order. Among them, 2 and 3 sit on the deeper -1.5 line.
  // Row 2's gap of 1.2 between line and gd beats row 3's 0.6, so 2 comes first. Row 0 (卡在)
  // follows, and row 4, with no line, comes last.
  EXPECT_EQ(nums(rank_for_hhad(hc)), (std::vector<std::string>{"2", "3", "1", "0", "4"}));

  // Higher home-or-away probability first, then larger gd, then single before double.
  Rows had = {reading(0.5, .50, .30, .20, "主"), reading(0.9, .55, .25, .20, "主"), reading(-0.3, .15, .30, .55, "客"),
              reading(0.6, .55, .25, .20, "主"), reading(0.1, .55, .25, .20, "主")};
  for (size_t i = 0; i < had.size(); ++i) had[i].match_num = std::to_string(i);
  // Rows 1, 3 and 2 all have 0.55 on their side and are ordered by |gd| 0.9, 0.6, 0.3, before row
  // 0 at 0.50. Row 4 (gd 0.1) does not appear.
  EXPECT_EQ(nums(rank_for_had(had)), (std::vector<std::string>{"1", "3", "2", "0"}));
}

TEST(SplitTickets, LimitsAndLeftovers) {
  struct Case {
    int rows, max_n, min_n, max_tickets;
    std::vector<size_t> sizes;
    size_t leftover;
  };
  // Tickets take max_n rows each until max_tickets is reached or fewer than min_n remain. 10 rows
  // at max 4 give 4, 4, 2. 13 rows with two tickets leave 5. 6 rows with min 3 give one ticket and
  // leave 2. A single row is all leftover.
  for (const Case& c :
       {Case{9, 8, 2, 3, {8}, 1}, Case{17, 8, 2, 2, {8, 8}, 1}, Case{1, 8, 2, 3, {}, 1}, Case{0, 8, 2, 3, {}, 0},
        Case{10, 4, 2, 3, {4, 4, 2}, 0}, Case{13, 4, 2, 2, {4, 4}, 5}, Case{6, 4, 3, 3, {4}, 2}}) {
    Rows rows = numbered(c.rows);
    TicketSplit s = split_tickets(rows, c.max_n, c.min_n, c.max_tickets);
    std::vector<size_t> sizes;
    for (const auto& t : s.tickets) sizes.push_back(t.size());
    EXPECT_EQ(sizes, c.sizes) << c.rows << "/" << c.max_n;
    ASSERT_EQ(s.leftover.size(), c.leftover);
    if (c.leftover) {
      // Leftovers come from the tail, so their last row is the last input row.
      EXPECT_EQ(s.leftover.back().match_num, std::to_string(c.rows));
    }
  }
}

TEST(TtgNumbers, BucketsAndPreference) {
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
  LambdaSummary s = *analysed("A", "a", "b", 2.2, 1.6).summary;  // total ≈ 2.9
  auto all = pick_ttg_numbers(s, 8, "auto");
  // Under auto with n 8 all eight buckets come back, sorted by falling p and summing to 1.
  ASSERT_EQ(all.size(), 8u);
  double sum = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    sum += all[i].p;
    if (i) {
      EXPECT_GE(all[i - 1].p, all[i].p);
    }
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  auto over = pick_ttg_numbers(s, 8, "over");
  // over puts buckets of 3 or more goals in the first five places; under puts 0 to 2 in the first
  // three.
  for (size_t i = 0; i < 5; ++i) EXPECT_GE(*over[i].k, 3) << i;
  auto under = pick_ttg_numbers(s, 8, "under");
  for (size_t i = 0; i < 3; ++i) EXPECT_LE(*under[i].k, 2) << i;
  // n 0 still yields one pick.
  EXPECT_EQ(pick_ttg_numbers(s, 0, "over").size(), 1u);
  // The 7+ bucket collects totals 7 to 12.
  auto by_k = pick_ttg_numbers(s, 8, "none");
  auto seven = std::find_if(by_k.begin(), by_k.end(), [](const TicketPick& p) { return p.k == 7; });
  double expect7 = 0;
  for (const auto& e : s.all_scores) expect7 += e.total >= 7 ? e.p : 0;
  EXPECT_EQ(seven->score, "7+");
  EXPECT_DOUBLE_EQ(seven->p, expect7);
}
