// The table's model and proxy without a window: numbers sorted as numbers,
// the typed filter, the mark of lines without 编号, and the copied text.
#include <gtest/gtest.h>

#include "app/gui/match_table_model.h"
#include "lambda/match_filters.h"
#include "lambda/row_fixture.h"

using namespace corvane;
using namespace corvane::testing_rows;

namespace {

// Holds a model and the proxy over it. The model gets its rows before the proxy is attached, so
// the proxy sees them from its first use. Members are destroyed in reverse order, so the proxy
// goes before the model it points at.
struct Table {
  MatchTableModel model;
  MatchFilterProxy proxy;
  explicit Table(std::vector<MatchRow> rows) {
    model.set_rows(std::move(rows));
    proxy.setSourceModel(&model);
  }
  // Sorts the proxy on the column named by key and returns the shown order as indices into the
  // source rows. The dereference assumes the key names a column.
  std::vector<int> sorted_by(const char* key, Qt::SortOrder order = Qt::AscendingOrder) {
    proxy.sort(*match_column_index(key), order);
    return proxy.shown_rows();
  }
};

// Six rows, each missing something on purpose. Row 4 has no summary and gets no away λ, time, odds
// or source, so it is the row without a value in most columns. Row 5 has an empty code. The away λ
// values 1.2, 1.21 and 10.5 would sort wrongly as text, because "10.5" comes before "1.2".
std::vector<MatchRow> day() {
  std::vector<MatchRow> rows = {on_sale(analysed("周六002", "阿森纳", "切尔西", 2.1, 0.7, -1.0)),
                                analysed("周五001", "埃弗顿", "富勒姆", 1.2, 1.15, 0.0),
                                analysed("周日010", "狼队", "利物浦", 0.6, 2.0, 1.0, "德甲"),
                                analysed("周六001", "曼城", "卢顿", 3.2, 1.4, -2.0),
                                without_summary("周日002"),
                                analysed("", "Inter", "AC米兰", 1.0, 0.9, -0.5, "意甲")};
  rows[0].away_lambda = 1.21;
  rows[1].away_lambda = 1.2;
  rows[2].away_lambda = 10.5;
  rows[3].away_lambda = 1.4;
  rows[5].away_lambda = 0.95;
  rows[3].time = "01:30";
  rows[1].time = "22:00";
  rows[2].time = "22:30";
  rows[5].time = "23:30";
  rows[3].date = "2026-12-20";
  // The odds mix quoted text with a plain number (1.9 in row 1), so both readings are covered. As
  // text, "13.40" would sort before "4.10".
  rows[0].had = ojson{{"win", "2.10"}, {"draw", "3.20"}, {"lose", "13.40"}};
  rows[1].had = ojson{{"win", 1.9}, {"draw", "3.05"}, {"lose", "4.10"}};
  // Two graph sources with samples 12 and 3, one from odds and one fallback. Rows 4 and 5 get none
  // here. That gives the expected ascending order graph 3, graph 12, odds, default, then the rows
  // without one.
  rows[0].lambda_source = LambdaSource::graph(12);
  rows[1].lambda_source = LambdaSource::graph(3);
  rows[2].lambda_source = LambdaSource{LambdaSourceKind::odds, 0, "had", std::nullopt};
  rows[3].lambda_source = LambdaSource::fallback();
  return rows;
}

}  // namespace

TEST(MatchTable, SortsNumbersAsNumbersAndPutsMissingValuesLast) {
  struct Case {
    const char* key;
    std::vector<int> ascending;
  } cases[] = {
      {"code", {1, 3, 0, 4, 2, 5}},         // weekday, then number (010 after 002); no code last
      {"away_lambda", {5, 1, 0, 3, 2, 4}},  // 0.95 < 1.2 < 1.21 < 1.4 < 10.5, no λ last
      {"odds_lose", {1, 0, 2, 3, 4, 5}},    // 4.10 < 13.40: not by text
      {"odds_win", {1, 0, 2, 3, 4, 5}},     // a number and a text of one both read
      {"kickoff", {1, 2, 0, 5, 3, 4}},      // day before time; a row without a day last
      {"source", {1, 0, 2, 3, 4, 5}},       // graph by its sample, then odds, then default
  };
  // A fresh table for each case, so an earlier sort cannot change how ties fall.
  for (const auto& c : cases) {
    // Ties keep the order they had: each sort starts from the day's order.
    EXPECT_EQ(Table(day()).sorted_by(c.key), c.ascending) << c.key;
    Table t(day());
    const std::vector<int> descending = t.sorted_by(c.key, Qt::DescendingOrder);
    // Descending: missing values first, then the values from the largest.
    std::vector<int> with_value, without;
    // Builds the descending expectation from the ascending list. Rows with a SORT_ROLE value are
    // reversed; rows without one keep their order and go first. For away_lambda, {5, 1, 0, 3, 2,
    // 4} becomes {4, 2, 3, 0, 1, 5}.
    for (int i : c.ascending)
      (t.model.index(i, *match_column_index(c.key)).data(MatchTableModel::SORT_ROLE).isValid() ? with_value : without)
          .push_back(i);
    std::vector<int> expected = without;
    expected.insert(expected.end(), with_value.rbegin(), with_value.rend());
    EXPECT_EQ(descending, expected) << c.key;
  }
}

TEST(MatchTable, ShowsEveryNumberOfAColumnWithTheSameDecimals) {
  Table t(day());
  auto text = [&](int row, const char* key) {
    return t.model.index(row, *match_column_index(key)).data().toString().toStdString();
  };
  // One column keeps one number of decimals: 1.2 shows as "1.20", next to "1.21" and "10.50".
  EXPECT_EQ(text(1, "away_lambda"), "1.20");
  EXPECT_EQ(text(0, "away_lambda"), "1.21");
  EXPECT_EQ(text(2, "away_lambda"), "10.50");
  EXPECT_EQ(text(1, "odds_win"), "1.90");
  EXPECT_EQ(text(0, "odds_lose"), "13.40");
  EXPECT_EQ(text(3, "odds_win"), "-");
  // Goal lines carry a sign when not zero; zero shows bare.
  EXPECT_EQ(text(0, "goal_line"), "-1");
  EXPECT_EQ(text(2, "goal_line"), "+1");
  EXPECT_EQ(text(1, "goal_line"), "0");
  // Kick-off drops the year and joins the day to the time.
  EXPECT_EQ(text(3, "kickoff"), "12-20 01:30");
  EXPECT_EQ(text(0, "source"), "图库 12 场");
  EXPECT_EQ(text(2, "source"), "赔率");
  EXPECT_EQ(text(4, "gd"), "-");
  EXPECT_EQ(text(5, "code"), "无编号");
  // Only the line without an official 编号 is marked.
  for (int r = 0; r < 6; ++r) EXPECT_EQ(t.model.index(r, 0).data(Qt::BackgroundRole).isValid(), r == 5) << r;
}

TEST(MatchTable, TheTypedFilterNarrowsByModeLeagueAndSearch) {
  const auto rows = day();
  Table t(rows);
  // Sets only league, search and kick-off day; every other field keeps its default.
  auto narrowed = [](const char* league, const char* search, const char* kickoff_day = "") {
    TableFilter f;
    f.league = league;
    f.search = search;
    f.kickoff_day = kickoff_day;
    return f;
  };
  struct Case {
    TableFilter filter;
    std::vector<int> shown;
  } cases[] = {
      {narrowed("", ""), {0, 1, 2, 3, 4, 5}},
      {narrowed("德甲", ""), {2}},
      {narrowed("", "米兰"), {5}},
      {narrowed("", "inter"), {5}},  // any case
      {narrowed("", "意甲"), {5}},   // the league's name too
      {narrowed("", "  "), {0, 1, 2, 3, 4, 5}},
      {narrowed("德甲", "米兰"), {}},
      {narrowed("", "", "2026-12-20"), {3}},  // one kick-off day
      {narrowed("德甲", "", "2026-12-20"), {}},
  };
  for (const auto& c : cases) {
    t.proxy.set_table_filter(c.filter);
    EXPECT_EQ(t.proxy.shown_rows(), c.shown) << c.filter.league << "|" << c.filter.search;
  }
  // Each mode is checked against match_filter itself, with band 0.5 and threshold 1. The proxy
  // must agree with the library's predicate on every row, not with a fixed list.
  for (const auto& info : FILTER_MODES) {
    const FilterMode mode = info.mode;
    TableFilter f;
    f.mode = mode;
    f.band = 0.5;
    f.threshold = 1;
    t.proxy.set_table_filter(f);
    std::vector<int> expected;
    for (size_t i = 0; i < rows.size(); ++i)
      if (match_filter(rows[i], mode, 0.5, 1)) expected.push_back(static_cast<int>(i));
    EXPECT_EQ(t.proxy.shown_rows(), expected) << info.label;
  }
}

TEST(MatchTable, CopiedLinesAreTabSeparatedWithTheHeadings) {
  auto rows = day();
  // A newline and a tab inside a field; the copied line turns both into spaces, so the field
  // cannot split a row or a column.
  rows[4].error = "第一行\n第二行\t尾";
  Table t(rows);
  // Rows come out in the order asked, 4 then 0, and 99 is dropped. That leaves the heading plus
  // two lines, hence three newlines.
  const std::string text = t.model.rows_tsv({4, 0, 99});
  const std::string heads = "编号\t开赛\t联赛\t对阵\t胜\t平\t负\tλ主\tλ客\t净胜\t总量\t来源\t主/客样本\t让球\t对照\n";
  ASSERT_TRUE(text.starts_with(heads)) << text;
  const std::string lines = text.substr(heads.size());
  EXPECT_TRUE(lines.starts_with("周日002\t-\t\t甲 vs 乙\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\t第一行 第二行 尾\n")) << lines;
  EXPECT_NE(lines.find("\n周六002\t12-19 23:00\t英超\t阿森纳 vs 切尔西\t2.10\t3.20\t13.40\t"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);  // an index out of range adds nothing
  // Each line, heading included, has 14 tabs, so 15 fields to match the 15 headings.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 14) << line;
    start = end + 1;
  }
}
