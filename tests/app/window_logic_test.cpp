// The window's rules that need no widgets: cell texts, sort keys, filter
// arguments, which rows each ticket uses, and the ledger as a chart series.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/accuracy_series.h"
#include "app/app_info.h"
#include "app/match_table_text.h"
#include "app/ticket_choice.h"
#include "lambda/row_fixture.h"

using namespace corvane;
using namespace corvane::testing_rows;

// Cell indices used below: 0 match code, 2 both teams joined by " vs ", 3 and 4 lambdas to one
// decimal, 5 goal difference to two decimals with a sign (zero shows "+0.00"), 6 total to one
// decimal, 7 lambda source, 8 goal line, 9 note.
TEST(TableCells, NumberFormsAndTheNoteColumn) {
  MatchRow r = analysed("周六001", "阿森纳", "切尔西", 1.62, 1.1, -1);
  r.home_lambda = 1.5;
  r.away_lambda = 2.0;
  r.total = 3.5;
  r.gd = -0.5;
  auto c = table_cells(r);
  EXPECT_EQ(c[0], "周六001");
  EXPECT_EQ(c[2], "阿森纳 vs 切尔西");
  EXPECT_EQ(c[3], "1.5");
  EXPECT_EQ(c[4], "2.0");
  EXPECT_EQ(c[5], "-0.50");
  EXPECT_EQ(c[6], "3.5");
  EXPECT_EQ(c[7], "-");  // a row of an older archive: no source recorded
  EXPECT_EQ(c[8], "-1");
  EXPECT_EQ(c[9], r.summary->handicap_note);
  // A graph source shows its match count. The odds kind shows only "赔率", whatever its other fields
  // hold.
  r.lambda_source = LambdaSource::graph(23);
  EXPECT_EQ(table_cells(r)[7], "图库 23 场");
  r.lambda_source = LambdaSource{LambdaSourceKind::odds, 0, "hhad", -2.0};
  EXPECT_EQ(table_cells(r)[7], "赔率");

  // Whole-number lines print without decimals, quarter lines keep their digits, and no line prints
  // "-".
  struct LineCase {
    std::optional<double> line;
    const char* text;
  } lines[] = {{-1.0, "-1"}, {1.0, "1"}, {-0.5, "-0.5"}, {-0.25, "-0.25"}, {std::nullopt, "-"}};
  for (const auto& lc : lines) {
    r.goal_line = lc.line;
    EXPECT_EQ(table_cells(r)[8], lc.text);
  }
  r.gd = 0.0;
  EXPECT_EQ(table_cells(r)[5], "+0.00");

  // A row without a summary shows "-" in every numeric and source cell. Its note is the error
  // text, or the who text once the error is empty.
  MatchRow bare = without_summary("周日002");
  auto b = table_cells(bare);
  for (int i : {3, 4, 5, 6, 7}) EXPECT_EQ(b[i], "-") << i;
  EXPECT_EQ(b[9], "图库样本不足，λ 不可用");
  bare.error.clear();
  bare.who = "方向说明";
  EXPECT_EQ(table_cells(bare)[9], "方向说明");
}

TEST(TableSortKeys, MatchCodesNumbersAndTexts) {
  // Ascending order of match codes: weekday, then number; others after, by text.
  std::vector<std::string> codes = {"周日001", "周二001", "周一002", "第9场", "周天002", "周一001", "A组", "周 一1"};
  // stable_sort keeps input order among equal keys. In the expected order, "周天002" falls among the
  // weekday codes after "周日001". "周 一1", which has a space, goes with the other codes, sorted by
  // text.
  std::stable_sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
    return table_sort_key(a, "编号") < table_sort_key(b, "编号");
  });
  EXPECT_EQ(codes, (std::vector<std::string>{"周一001", "周一002", "周二001", "周日001", "周天002", "A组", "周 一1",
                                             "第9场"}));

  // Numeric cells are trimmed and parsed into group 0. A dash, empty text or non-number goes to
  // group 1 with value 0, so it sorts after every number in ascending order.
  struct NumCase {
    const char* cell;
    int group;
    double value;
  } nums[] = {{"+0.35", 0, 0.35}, {"-1.20", 0, -1.2}, {" 2.0 ", 0, 2.0}, {"-", 1, 0.0},
              {"—", 1, 0.0},      {"", 1, 0.0},       {"abc", 1, 0.0}};
  for (const auto& nc : nums) {
    SortKey k = table_sort_key(nc.cell, "净胜");
    EXPECT_EQ(k.group, nc.group) << nc.cell;
    EXPECT_EQ(k.value, nc.value) << nc.cell;
  }
  EXPECT_TRUE(table_sort_key("-3", "让球") < table_sort_key("-", "让球"));
  EXPECT_TRUE(table_sort_key("A vs B", "对阵") < table_sort_key("B vs A", "对阵"));

  // Sources: the graph by its match count (not by the text's bytes), then odds, then defaults.
  std::vector<std::string> sources = {"默认", "图库 12 场", "-", "赔率", "图库 9 场", "图库 120 场"};
  std::stable_sort(sources.begin(), sources.end(), [](const std::string& a, const std::string& b) {
    return table_sort_key(a, "来源") < table_sort_key(b, "来源");
  });
  // Graph sources order by count, 9 < 12 < 120, where byte order would put "120" before "9". After
  // them come odds, then defaults, then "-".
  EXPECT_EQ(sources, (std::vector<std::string>{"图库 9 场", "图库 12 场", "图库 120 场", "赔率", "默认", "-"}));
}

// The total counts every row. The parts for rows with no recorded source (older) and rows with no
// lambda (failed) appear only when their counts are nonzero, as the first expectation shows.
TEST(SourceCounts, RowsCountedByWhereTheirLambdaCameFrom) {
  MatchRow graph = analysed("周六001", "甲", "乙", 1.6, 1.1);
  graph.lambda_source = LambdaSource::graph(30);
  MatchRow odds = analysed("周六002", "丙", "丁", 1.9, 0.7);
  odds.lambda_source = LambdaSource{LambdaSourceKind::odds, 0, "had", std::nullopt};
  MatchRow fallback = analysed("周六003", "戊", "己", 1.2, 1.1);
  fallback.lambda_source = LambdaSource::fallback();
  const MatchRow older = analysed("周六004", "庚", "辛", 1.2, 1.1);
  const MatchRow failed = without_summary("周六005");
  EXPECT_EQ(lambda_source_counts({graph, odds, odds, fallback}), "完成 4 场：λ 来自图库 1 场、赔率 2 场、默认 1 场");
  EXPECT_EQ(lambda_source_counts({graph, older, failed}),
            "完成 3 场：λ 来自图库 1 场、赔率 0 场、默认 0 场、未记来源 1 场、无 λ 1 场");
}

// An unparsable band ("abc") falls back to 0.35, and the threshold " 3 " is trimmed to 3. An empty
// or unknown mode becomes all. A negative threshold is kept. An unparsable pick count gives 3. The
// status line shows shown/total, followed by the band and threshold in use.
TEST(FilterArgs, FallbacksAndStatusLine) {
  FilterArgs a = filter_args("近乎", "abc", " 3 ");
  EXPECT_EQ(a.band, 0.35);
  EXPECT_EQ(a.threshold, 3.0);
  EXPECT_EQ(filter_status(a, 2, 9), "筛选「近乎」：2/9 场（近乎≤0.35，深让≥3）");
  FilterArgs b = filter_args("", "", "-1.5");
  EXPECT_EQ(b.mode, FilterMode::all);
  EXPECT_EQ(filter_args("大球", "", "").mode, FilterMode::high_total);
  EXPECT_EQ(filter_args("别的", "", "").mode, FilterMode::all);
  EXPECT_EQ(b.threshold, -1.5);  // used as typed
  EXPECT_EQ(pick_count("4"), 4);
  EXPECT_EQ(pick_count("x"), 3);
}

namespace {

// Reduces rows to their match numbers, so expected ticket rows can be compared as short labels.
std::vector<std::string> nums(const std::vector<MatchRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.match_num);
  return out;
}

// Returns a copy under a new number, so one reading can appear as two distinct rows ("N" and
// "N2").
MatchRow named(MatchRow r, const std::string& num) {
  r.match_num = num;
  return r;
}

}  // namespace

// The cases show each narrowing falling back whenever it would leave nothing. had keeps strong
// rows when two exist, falls back to rows with a direction when only one is strong, and keeps all
// rows when none has a direction. draw, deep_hc and ttg keep all rows when no row matches. Under
// 全部, ttg keeps everything when both big and small rows are present.
TEST(TicketRows, NarrowingByKind) {
  const MatchRow home_strong = named(reading(1.1, 0.6, 0.25, 0.15, "主"), "H");
  const MatchRow away_strong = named(reading(-0.9, 0.15, 0.25, 0.6, "客"), "A");
  const MatchRow near = named(reading(0.1, 0.34, 0.32, 0.34, "平"), "N");
  const MatchRow leaning = named(reading(0.4, 0.45, 0.3, 0.25, "主"), "L");
  const MatchRow big = named(reading(0.2, 0.4, 0.3, 0.3, "主", std::nullopt, 4.3), "B");
  const MatchRow small = named(reading(0.2, 0.4, 0.3, 0.3, "主", std::nullopt, 2.1), "S");
  const MatchRow deep = named(reading(1.0, 0.6, 0.2, 0.2, "主", -2.0), "D");
  const MatchRow mid = named(reading(0.1, 0.34, 0.32, 0.34, "平", std::nullopt, 3.0), "M");
  // Shared filter: mode 全部, band 0.35, threshold 2. Against that threshold, the -2.0 goal line of
  // "D" counts as a deep row.
  FilterArgs all = filter_args("全部", "0.35", "2");

  struct Case {
    const char* name;
    const char* mode;
    std::vector<MatchRow> chosen;
    FilterArgs filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"had: two strong rows", "had", {home_strong, near, away_strong}, all, {"H", "A"}},
      {"had: one strong row falls back to directions", "had", {home_strong, near, leaning}, all, {"H", "L"}},
      {"had: no direction at all keeps every row", "had", {near, named(near, "N2")}, all, {"N", "N2"}},
      {"draw: near rows", "draw", {home_strong, near}, all, {"N"}},
      {"draw: none near keeps all", "draw", {home_strong, away_strong}, all, {"H", "A"}},
      {"deep_hc: deep rows", "deep_hc", {home_strong, deep}, all, {"D"}},
      {"ttg: both big and small under 全部 keeps all", "ttg", {big, small, mid}, all, {"B", "S", "M"}},
      {"ttg: only big present", "ttg", {big, mid}, all, {"B"}},
      {"ttg: filter 小球", "ttg", {big, small}, filter_args("小球", "", ""), {"S"}},
      {"ttg: filter 大球 without big keeps all", "ttg", {small, mid}, filter_args("大球", "", ""), {"S", "M"}},
      {"score_hot: every chosen row", "score_hot", {big, small}, all, {"B", "S"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nums(rows_for_ticket(parse_ticket_kind(c.mode).value(), c.chosen, c.filter)), c.expected) << c.name;
}

TEST(TicketRows, GeneratedTicketsCarryTheFooterInOrder) {
  std::vector<MatchRow> rows = {analysed("周六001", "阿森纳", "切尔西", 1.9, 0.8, -1),
                                analysed("周六002", "埃弗顿", "富勒姆", 1.2, 1.15, 0)};
  // The result is an object keyed by ticket kind in a fixed order. Every text ends with a blank
  // line, RISK_BRIEF, and "— " followed by the credit line.
  ojson t = generate_all_tickets(rows, 3, filter_args("全部", "0.35", "2"));
  std::vector<std::string> keys;
  for (auto& [k, v] : t.items()) {
    keys.push_back(k);
    EXPECT_TRUE(v.get<std::string>().ends_with(std::string("\n\n") + RISK_BRIEF + "\n— " + credit_line())) << k;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"had", "score_hot", "draw", "ttg", "deep_hc"}));
  // An unknown label maps to score_hot. The viewer labels list the five kinds plus the compare
  // view last.
  EXPECT_EQ(ticket_key_of("平局串"), "draw");
  EXPECT_EQ(ticket_key_of("别的"), "score_hot");
  EXPECT_EQ(ticket_label_of("compare"), "赛果对照");
  EXPECT_EQ(ticket_label_of("ttg"), "总进球串");
  EXPECT_EQ(ticket_viewer_labels(),
            (std::vector<std::string>{"胜平负串", "比分串", "平局串", "总进球串", "深让对照", "赛果对照"}));
}

// The running rate is weighted by each day's count: (50×10 + 80×30) / 40 = 72.5. The third day has
// no matches, so it keeps 72.5 and has no dir_hit of its own.
TEST(AccuracySeries, DaysRunningRateAndOverall) {
  ojson ledger = ojson::parse(R"({
    "days": {
      "2026-12-01": {"matched": 10, "dir_hit": 50.0, "dir_n": 10, "reasonable_hit": 40.0},
      "2026-12-02": {"matched": 30, "dir_hit": 80.0, "dir_n": 30, "reasonable_hit": 30.0},
      "2026-12-03": {"matched": 0, "dir_hit": null, "dir_n": 0, "reasonable_hit": null}
    },
    "overall": {"dir_hit": 72.5, "near_draw_hit": null, "reasonable_hit": 32.5, "days": 3}
  })");
  auto s = accuracy_series(ledger);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->days.size(), 3u);
  EXPECT_EQ(s->days[0].running_dir, 50.0);
  EXPECT_EQ(s->days[1].running_dir, 72.5);
  EXPECT_EQ(s->days[2].running_dir, 72.5);
  EXPECT_FALSE(s->days[2].dir_hit);
  EXPECT_EQ(s->overall_dir, 72.5);
  EXPECT_EQ(s->overall_reasonable, 32.5);

  // No ledger, a ledger that is not an object, or one with no days gives no series.
  EXPECT_FALSE(accuracy_series(std::nullopt));
  EXPECT_FALSE(accuracy_series(ojson::array()));
  EXPECT_FALSE(accuracy_series(ojson::parse(R"({"days": {}})")));
}
