/*
 * Checks the text that build_ticket_text renders for each ticket kind, along with the small
 * helpers behind it: pass labels, the rules banner, the kind table and button texts. Rows come
 * from the row_fixture builders, and each test's fixture exports a fresh temporary directory as
 * CORVANE_ROOT. Most tests do not compare whole outputs. They split the text into lines, count
 * lines by prefix, or collect the match heads under a ticket header. This shows which rows land on
 * which ticket, in which order, and how many bets each ticket has.
 */
#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/text.h"
#include "lambda/tickets_detail.h"
#include "row_fixture.h"
#include "support/temp_dir.h"

using namespace corvane;
using namespace corvane::testing_rows;

namespace {

// The exact text build_ticket_text returns for every kind when no row is usable, whether the input
// is empty or every row lacks a summary.
const char* kNoRows = "没有可用场次。先分析并筛选，或在表里多选。";
// The second banner line; rules_banner puts it under the title line, as the PassLabelAndBanner
// test pins down.
const char* kBanner2 = "胜平负/让球≤8场 · 总进球≤6场 · 比分/半全场≤4场";

// Members are built in declaration order, so root's directory exists before env exports its path;
// the variable stays set for the whole test.
class Tickets : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnv env{"CORVANE_ROOT", root.path().string()};
};

std::vector<std::string> lines_of(const std::string& text) { return split(text, "\n"); }

// Counts the lines that begin with prefix; with "[票" it counts the ticket headers.
size_t count_lines(const std::string& text, const std::string& prefix) {
  auto ls = lines_of(text);
  return std::count_if(ls.begin(), ls.end(), [&](const std::string& l) { return starts_with(l, prefix); });
}

// The match heads that follow the line `marker`, up to the next empty line.
std::vector<std::string> heads_after(const std::string& text, const std::string& marker) {
  auto ls = lines_of(text);
  // The marker must equal a whole line, so callers pass the full ticket header including the bet
  // text after it.
  auto it = std::find(ls.begin(), ls.end(), marker);
  std::vector<std::string> out;
  // A missing marker gives an empty list, so a comparison against names(...) fails and shows
  // nothing was found.
  if (it == ls.end()) return out;
  for (++it; it != ls.end() && !it->empty(); ++it) {
    // Only lines starting with "R" are match heads; detail lines start with two spaces and are
    // skipped, and "R12  h vs a" yields "R12".
    if (starts_with(*it, "R")) out.push_back(it->substr(0, it->find(' ')));
  }
  return out;
}

// Both ends are included: names(9, 10) is {"R9", "R10"}.
std::vector<std::string> names(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("R" + std::to_string(i));
  return out;
}

// A home side clearly ahead: single option 胜.
MatchRow clear_home(int i) {
  // In the output these values appear as 净胜+0.90 and 主60%/平22%/客18%, as the win/draw/loss test
  // shows.
  MatchRow r = reading(0.9, 0.60, 0.22, 0.18, "主");
  // The head has to be set after reading() so that heads_after and names() can match it.
  r.match_num = "R" + std::to_string(i);
  return r;
}

}  // namespace

// One 2串1 ticket is built from two rows, each with three scores, so 3 × 3 = 9 bets; the full text
// is compared.
TEST_F(Tickets, CorrectScoreExampleByteForByte) {
  std::vector<MatchRow> rows = {analysed("周六001", "甲队", "乙队", 1.6, 1.1, -1.0),
                                analysed("周六002", "丙队", "丁队", 2.4, 0.9)};
  EXPECT_EQ(build_ticket_text(rows, TicketKind::score_hot, 3),
            "λ出号 · 比分\n"
            "胜平负/让球≤8场 · 总进球≤6场 · 比分/半全场≤4场\n"
            "\n"
            "候选 2 场 → 1 张票（比分最多4场）\n"
            "\n"
            "[票1]  比分 2串1\n"
            "------------------------------------\n"
            "周六001  甲队 vs 乙队\n"
            "  λ 1.31/1.07  净胜+0.24  总量2.38\n"
            "  选：1:0  0:1  1:1\n"
            "  （1:0 14%  0:1 11%  1:1 11%）\n"
            "周六002  丙队 vs 丁队\n"
            "  λ 1.81/1.09  净胜+0.72  总量2.9\n"
            "  选：1:0  2:1  1:1\n"
            "  （1:0 11%  2:1 10%  1:1 10%）\n"
            "过关 2串1  ·  9 注\n");
}

TEST_F(Tickets, NoUsableRowsAndOptionClamp) {
  std::vector<MatchRow> none = {without_summary("a"), without_summary("b")};
  for (const auto& info : TICKET_KINDS) {
    // Rows without a summary count as unusable, exactly as if none were passed.
    EXPECT_EQ(build_ticket_text(none, info.kind), kNoRows) << info.key;
    EXPECT_EQ(build_ticket_text({}, info.kind), kNoRows) << info.key;
  }

  std::vector<MatchRow> four;
  for (int i = 0; i < 4; ++i) {
    // Four usable rows with home values 1.4 to 1.7 fill one score ticket of at most four matches.
    four.push_back(analysed("R" + std::to_string(i), "h", "a", 1.4 + 0.1 * i, 1.1));
  }
  four.push_back(without_summary("X"));  // ignored
  const std::string warn = "注数偏多，每场比分数改成 2 或少选一场。";
  std::string n4 = build_ticket_text(four, TicketKind::score_hot, 4);
  // Four options on four matches give 4^4 = 256 bets; the too-many-bets warning follows directly
  // on the next line.
  EXPECT_NE(n4.find("过关 4串1  ·  256 注\n" + warn + "\n"), std::string::npos);
  // Asking for 9 options is held to 4: the text is identical.
  EXPECT_EQ(build_ticket_text(four, TicketKind::score_hot, 9), n4);
  std::string n3 = build_ticket_text(four, TicketKind::score_hot, 3);
  // Three options give 3^4 = 81 bets, and at that count no warning is printed.
  EXPECT_TRUE(ends_with(n3, "过关 4串1  ·  81 注\n"));
  EXPECT_EQ(n3.find(warn), std::string::npos);
  // Zero options is raised to 1, giving 1^4 = 1 bet and the same text as asking for one.
  std::string n0 = build_ticket_text(four, TicketKind::score_hot, 0);
  EXPECT_EQ(n0, build_ticket_text(four, TicketKind::score_hot, 1));
  EXPECT_NE(n0.find("过关 4串1  ·  1 注"), std::string::npos);
  EXPECT_EQ(count_lines(n0, "  选："), 4u);
  for (const auto& l : lines_of(n0)) {
    if (starts_with(l, "  选：")) {
      // With one option each pick line holds a single score, so no two-space separator follows the
      // label.
      EXPECT_EQ(l.find("  ", 6), std::string::npos) << l;
    }
  }
  // All four usable rows fit the one ticket, so no reserve line is printed.
  EXPECT_EQ(count_lines(n4, "[候补]"), 0u);

  // One usable row: no score ticket can be made.
  EXPECT_EQ(build_ticket_text({four[0]}, TicketKind::score_hot),
            "λ出号 · 比分\n" + std::string(kBanner2) +
                "\n\n候选 1 场 → 0 张票（比分最多4场）\n\n有效场次不足 2 场，不能过关。");
}

// Seventeen single-choice rows: rows 1–8 fill ticket 1, rows 9–16 fill ticket 2, and R17 is left
// over as a reserve.
TEST_F(Tickets, WinDrawLossSplitsSinglesAndDoubles) {
  std::vector<MatchRow> rows;
  for (int i = 1; i <= 17; ++i) rows.push_back(clear_home(i));
  std::string text = build_ticket_text(rows, TicketKind::had);
  EXPECT_EQ(heads_after(text, "[票1]  胜平负 8串1  ·  单选方向"), names(1, 8));
  EXPECT_EQ(heads_after(text, "[票2]  胜平负 8串1  ·  单选方向"), names(9, 16));
  EXPECT_EQ(count_lines(text, "[票"), 2u);
  EXPECT_EQ(count_lines(text, "过关 8串1  ·  1 注"), 2u);
  // The reserve line shows λ, margin, total, the pick and confidence, but no percentages.
  const std::string tail = "[候补]\nR17  主 vs 客  λ -/-  净胜+0.90  总量2.5  胜  信心0.95[强]";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // On a ticket the row block adds the three-way percentages, the pick line and the picked
  // outcome's probability.
  EXPECT_NE(text.find("  λ -/-  净胜+0.90  总量2.5  主60%/平22%/客18%  信心0.95[强]\n  选：胜\n"
                      "  （胜 60%）\n"),
            std::string::npos);

  // One single and one double: both lists are too short for a ticket.
  MatchRow dbl = reading(0.4, 0.50, 0.30, 0.20, "主");
  dbl.match_num = "R2";
  std::string two = build_ticket_text({clear_home(1), dbl}, TicketKind::had);
  EXPECT_EQ(count_lines(two, "[票"), 0u);
  auto ls = lines_of(two);
  ASSERT_GE(ls.size(), 3u);
  // The reserve header is third from the end, followed by R1 and then R2.
  EXPECT_EQ(ls[ls.size() - 3], "[候补]");
  EXPECT_TRUE(starts_with(ls[ls.size() - 2], "R1  "));
  EXPECT_TRUE(ends_with(ls.back(), "  胜  平  信心0.39[弱]")) << ls.back();

  // Rows without a clear direction do not count.
  std::string weak = build_ticket_text({clear_home(1), reading(0.1, .4, .3, .3, "平")}, TicketKind::had);
  EXPECT_TRUE(ends_with(weak, "\n\n方向够清的场不足 2 场。可先筛「主强 / 客强」，或改看平局串。"));
}

TEST_F(Tickets, DrawLeaningWithTenRows) {
  // R1 and R2 are equally level, R1 with the larger draw mass; from R3 on the
  // away side grows stronger. Fed in reverse.
  std::vector<MatchRow> rows;
  // Away values 1.2 + 0.1·i make rows R3 to R10 lean ever more to the away side; they are fed from
  // R10 down to show that the order comes from ranking, not input.
  for (int i = 10; i >= 3; --i) {
    rows.push_back(on_sale(analysed("R" + std::to_string(i), "h", "a", 1.3, 1.2 + 0.1 * i)));
  }
  rows.push_back(on_sale(analysed("R2", "h", "a", 1.3, 1.3)));
  rows.push_back(on_sale(analysed("R1", "h", "a", 0.7, 0.7)));
  // Three options are requested, yet the draw scores stop at two per match.
  std::string text = build_ticket_text(rows, TicketKind::draw, 3);
  // The eight best-ranked rows form one win/draw/loss ticket with a single bet.
  EXPECT_EQ(heads_after(text, "[票1]  胜平负 8串1  ·  1注"), names(1, 8));
  EXPECT_EQ(heads_after(text, "[票1]  比分-平局 4串1"), names(1, 4));
  EXPECT_EQ(heads_after(text, "[票2]  比分-平局 4串1"), names(5, 8));
  // Two score tickets use R1–R8, so R9 and R10 are left as reserves.
  EXPECT_EQ(heads_after(text, "[候补]"), names(9, 10));
  EXPECT_TRUE(ends_with(text,
                        "\n[候补]\nR9  h vs a  λ 1.17/1.82  净胜-0.64  总量2.99  平局20%  信心0.00[弱]\n"
                        "R10  h vs a  λ 1.18/1.9  净胜-0.71  总量3.08  平局20%  信心0.00[弱]"));
  // Only the eight win/draw/loss rows have a pick line starting with 平; the score tickets list
  // scores.
  EXPECT_EQ(count_lines(text, "  选：平"), 8u);
  // Draw scores: at most two per match, so 2^4 bets.
  EXPECT_EQ(count_lines(text, "过关 4串1  ·  16 注"), 2u);
  EXPECT_NE(text.find("R1  h vs a\n  λ 0.57/0.67  净胜-0.10  总量1.23  平局39%  信心0.74[强]\n"
                      "  选：平\n"),
            std::string::npos);

  // A single usable row: banner and instructions only.
  EXPECT_EQ(build_ticket_text({rows[0]}, TicketKind::draw),
            "λ出号 · 平局\n" + std::string(kBanner2) +
                "\n\n按 |净胜|、平局概率选场。胜平负每场只出「平」。\n"
                "信心分 0~1：≥0.6 较可信；<0.4 历史命中率接近基线，建议谨慎。\n");
}

TEST_F(Tickets, DrawLeaningWinDrawLossTicketTakesOnlyRowsOnSale) {
  // Same ten rows as above; R2, R5 and R9 sell the handicap pool only.
  std::vector<MatchRow> rows;
  for (int i = 1; i <= 10; ++i) {
    // R1 is 0.7/0.7, R2 is 1.3/1.3 and the other rows are 1.3 against 1.2 + 0.1·i, as in the
    // previous test.
    const double home = i == 1 ? 0.7 : 1.3, away = i == 1 ? 0.7 : i == 2 ? 1.3 : 1.2 + 0.1 * i;
    MatchRow r = analysed("R" + std::to_string(i), "h", "a", home, away);
    // R2, R5 and R9 are not passed through on_sale.
    rows.push_back(i == 2 || i == 5 || i == 9 ? r : on_sale(r));
  }
  std::string text = build_ticket_text(rows, TicketKind::draw, 3);
  // The first 8 rows on sale, reaching past the eighth ranked row.
  EXPECT_EQ(heads_after(text, "[票1]  胜平负 7串1  ·  1注"),
            (std::vector<std::string>{"R1", "R3", "R4", "R6", "R7", "R8", "R10"}));
  // Seven rows on sale give seven 平 picks.
  EXPECT_EQ(count_lines(text, "  选：平"), 7u);
  // Score tickets and candidates stay on the ranking alone.
  EXPECT_EQ(heads_after(text, "[票1]  比分-平局 4串1"), names(1, 4));
  EXPECT_EQ(heads_after(text, "[票2]  比分-平局 4串1"), names(5, 8));
  EXPECT_EQ(heads_after(text, "[候补]"), names(9, 10));

  // Fewer than two rows on sale: no win/draw/loss ticket, the score tickets remain.
  for (auto& r : rows) r.had = ojson::object();
  rows[0] = on_sale(rows[0]);
  std::string one = build_ticket_text(rows, TicketKind::draw, 3);
  EXPECT_EQ(count_lines(one, "[票1]  胜平负"), 0u);
  EXPECT_EQ(heads_after(one, "[票1]  比分-平局 4串1"), names(1, 4));
  EXPECT_EQ(heads_after(one, "[候补]"), names(9, 10));

  // The win/draw/loss kind itself: a handicap-only favourite is never placed.
  std::vector<MatchRow> had_rows;
  for (int i = 1; i <= 4; ++i) had_rows.push_back(clear_home(i));
  // With its had object emptied, R2 leaves the ticket and the reserves alike and does not appear
  // in the text at all.
  had_rows[1].had = ojson::object();
  std::string had = build_ticket_text(had_rows, TicketKind::had);
  EXPECT_EQ(heads_after(had, "[票1]  胜平负 3串1  ·  单选方向"), (std::vector<std::string>{"R1", "R3", "R4"}));
  EXPECT_EQ(had.find("R2  "), std::string::npos);
}

TEST_F(Tickets, TotalGoalsFollowTheDaysMean) {
  // Mean total 3.0: middling day, ascending totals, each match's own order.
  std::vector<MatchRow> mid = {reading(0.3, .4, .3, .3, "", {}, 3.6), reading(0.3, .4, .3, .3, "", {}, 2.4),
                               reading(0.3, .4, .3, .3, "", {}, 3.0)};
  // The λ pairs sum to totals 3.6, 2.4 and 3.0, whose mean of 3.0 counts as a middling day.
  const double lh[] = {2.2, 1.3, 1.8}, la[] = {1.4, 1.1, 1.2};
  for (int i = 0; i < 3; ++i) {
    MatchRow a = analysed("R" + std::to_string(i + 1), "h", "a", 1, 1);
    // The summary from summarize_lambda replaces the one built from 1/1, and total and gd are
    // copied so that every field of the row agrees.
    LambdaSummary s = summarize_lambda(lh[i], la[i]);
    a.summary = s;
    a.total = s.total;
    a.gd = s.gd;
    mid[i] = a;
  }
  std::string text = build_ticket_text(mid, TicketKind::ttg, 3);
  EXPECT_NE(text.find("\n偏向中球，最多 6 场。\n"), std::string::npos);
  // Ascending totals put R2 (2.4) first, then R3 (3.0), then R1 (3.6).
  EXPECT_EQ(heads_after(text, "[票1]  总进球 3串1"), (std::vector<std::string>{"R2", "R3", "R1"}));
  // R1 (total 3.6) lists buckets from 3 up first, R2 (2.4) those up to 2.
  auto ls = lines_of(text);
  // The pick line sits two lines under the match head, after the λ line.
  auto pick_line = [&](const std::string& head) {
    auto it = std::find_if(ls.begin(), ls.end(), [&](const std::string& l) { return starts_with(l, head); });
    return *(it + 2);
  };
  // Once the label is skipped, every digit on R1's pick line must be 3 or higher.
  for (char c : pick_line("R1  ").substr(std::string("  选：").size())) {
    if (c >= '0' && c <= '9') {
      EXPECT_GE(c, '3');
    }
  }
  for (char c : pick_line("R2  ").substr(std::string("  选：").size())) {
    if (c >= '0' && c <= '9') {
      EXPECT_LE(c, '2');
    }
  }
  // Three buckets on each of three matches: 3^3 = 27 bets.
  EXPECT_NE(text.find("过关 3串1  ·  27 注"), std::string::npos);

  // The totals are 4.0 and 5.5, a high day, so the higher total R2 comes first; 2 × 2 = 4 bets.
  std::vector<MatchRow> high = {analysed("R1", "h", "a", 2.0, 2.0), analysed("R2", "h", "a", 3.0, 2.5)};
  std::string over = build_ticket_text(high, TicketKind::ttg, 2);
  EXPECT_NE(over.find("偏向大球（总量高的优先），最多 6 场。"), std::string::npos);
  EXPECT_EQ(heads_after(over, "[票1]  总进球 2串1"), (std::vector<std::string>{"R2", "R1"}));
  EXPECT_NE(over.find("过关 2串1  ·  4 注"), std::string::npos);

  // The totals are 2.2 and 1.9, a low day, so the lower total R2 comes first.
  std::vector<MatchRow> low = {analysed("R1", "h", "a", 1.2, 1.0), analysed("R2", "h", "a", 1.0, 0.9)};
  std::string under = build_ticket_text(low, TicketKind::ttg, 3);
  EXPECT_NE(under.find("偏向小球（总量低的优先），最多 6 场。"), std::string::npos);
  EXPECT_EQ(heads_after(under, "[票1]  总进球 2串1"), (std::vector<std::string>{"R2", "R1"}));
  EXPECT_TRUE(ends_with(build_ticket_text({low[0]}, TicketKind::ttg), "\n\n有效场次不足 2 场。"));
}

TEST_F(Tickets, HandicapReading) {
  // No line anywhere: tickets from all rows, 让球-, empty cover list.
  std::vector<MatchRow> rows = {analysed("R1", "h", "a", 1.6, 1.1), analysed("R2", "h", "a", 2.4, 0.9),
                                analysed("R3", "h", "a", 1.2, 1.5)};
  std::string text = build_ticket_text(rows, TicketKind::deep_hc, 3);
  // Three rows with no handicap line still form a single 让球 ticket, with its bet count marked as
  // approximate.
  EXPECT_EQ(count_lines(text, "[票1]  让球 3串1  ·  约8注"), 1u);
  EXPECT_EQ(count_lines(text, "  够线比分：—"), 3u);
  EXPECT_EQ(count_lines(text, "  选：让平  让负"), 3u);
  for (const auto& l : lines_of(text)) {
    if (l.find("总量") != std::string::npos) {
      EXPECT_TRUE(ends_with(l, "  让球-")) << l;
    }
  }
  // Without a line every hot score counts as not covering: the score check takes two per match.
  EXPECT_NE(text.find("[票]  比分对照 3串1"), std::string::npos);
  // Two scores per match on three matches: 2^3 = 8 bets.
  EXPECT_NE(text.find("过关 3串1  ·  8 注"), std::string::npos);

  // With lines on some rows only those are used; shallow readings first.
  std::vector<MatchRow> mixed = {analysed("R1", "h", "a", 2.6, 0.8, -0.5), analysed("R2", "h", "a", 1.6, 1.1, -1.0),
                                 analysed("R3", "h", "a", 1.4, 1.3)};
  std::string m = build_ticket_text(mixed, TicketKind::deep_hc, 3);
  EXPECT_EQ(heads_after(m, "[票1]  让球 2串1  ·  约4注"), (std::vector<std::string>{"R2", "R1"}));
  EXPECT_EQ(m.find("R3"), std::string::npos);
  // R2's block has the same λ figures as 周六001 in the first test, and now lists hot scores and
  // covering scores separately.
  EXPECT_NE(m.find("  λ 1.31/1.07  净胜+0.24  总量2.38  让球-1.0\n  选：让平  让负\n"
                   "  热门不够线：1:0  0:1  1:1\n  够线比分：2:0  3:1\n"),
            std::string::npos);

  // One row: no ticket, only the candidate line.
  EXPECT_EQ(build_ticket_text({mixed[1]}, TicketKind::deep_hc),
            "λ出号 · 深让/让球\n" + std::string(kBanner2) +
                "\n\n优先盘深于形态。热门比分常穿不过，默认可选让平/让负。\n\n[候补]\n"
                "R2  h vs a  λ 1.31/1.07  净胜+0.24  总量2.38");
}

TEST(TicketParts, PassLabelAndBanner) {
  // Any count below two gets the refusal text instead of an n串1 label.
  EXPECT_EQ(pass_label(1), "不足2场，不能过关（至少2串1）");
  EXPECT_EQ(pass_label(4), "4串1");
  EXPECT_EQ(rules_banner("比分"), "λ出号 · 比分\n" + std::string(kBanner2) + "\n");
}

TEST(TicketParts, KindsKeysAndButtonsFromTheTable) {
  // Keys are stored in archives: they and their order stay put.
  std::vector<std::string> keys;
  for (const auto& info : TICKET_KINDS) {
    keys.emplace_back(info.key);
    EXPECT_EQ(parse_ticket_kind(info.key), info.kind);
    EXPECT_EQ(ticket_kind_info(info.kind).key, info.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"had", "score_hot", "draw", "ttg", "deep_hc"}));
  // Lookup is exact and case-sensitive: an unknown key and an upper-case key are both refused.
  EXPECT_FALSE(parse_ticket_kind("compare"));
  EXPECT_FALSE(parse_ticket_kind("HAD"));
  // The buttons' limits come from the pass rules.
  const std::pair<TicketKind, const char*> buttons[] = {{TicketKind::had, "胜平负串（最多8场）"},
                                                        {TicketKind::score_hot, "比分串（最多4场）"},
                                                        {TicketKind::draw, "平局串（平≤8 / 比分≤4）"},
                                                        {TicketKind::ttg, "总进球串（最多6场）"},
                                                        {TicketKind::deep_hc, "深让对照（让球≤8）"}};
  for (const auto& [kind, text] : buttons) EXPECT_EQ(ticket_button_text(kind), text);
  // Both placeholders become 4, and a lone "{" with no closing brace is kept as it is.
  EXPECT_EQ(with_pass_limits("{hafu}/{crs} {"), "4/4 {");
  // An unknown placeholder throws std::out_of_range rather than being left in place.
  EXPECT_THROW(with_pass_limits("{nothing}"), std::out_of_range);
}
