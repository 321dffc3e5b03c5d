/*
 * Turns MatchRows into the table's ten cell texts, the status line after a run and the filter
 * status line. It also gives each cell a SortKey so the table can order lines by column. Keys are
 * read back from cell text: match codes by weekday and number, sources by position in
 * LAMBDA_SOURCES, number columns by value, other text by bytes. Cells that cannot be read stay in
 * group 1 and sort after readable ones.
 */
#include "app/match_table_text.h"

#include <regex>

#include "base/numbers.h"

namespace corvane {

namespace {

// A missing λ shows as "-", which table_sort_key treats as having no value.
std::string lambda_text(const std::optional<double>& v) { return v ? format_shortest(*v) : "-"; }

std::string trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(blanks);
  return std::string(s.substr(b, e - b + 1));
}

bool is_number_col(std::string_view col) {
  return col == "λ主" || col == "λ客" || col == "净胜" || col == "总量" || col == "让球";
}

}  // namespace

std::array<std::string, 10> table_cells(const MatchRow& row) {
  std::string note;
  if (row.summary) {
    note = row.summary->handicap_note;
  } else {
    // Without a summary, the note column shows the error if there is one, otherwise row.who.
    note = !row.error.empty() ? row.error : row.who;
  }
  return {row.match_num,
          row.league,
          row.home + " vs " + row.away,
          lambda_text(row.home_lambda),
          lambda_text(row.away_lambda),
          row.gd ? format_signed(*row.gd, 2) : "-",
          lambda_text(row.total),
          row.lambda_source ? row.lambda_source->label() : "-",
          row.goal_line ? format_general(*row.goal_line) : "-",
          note};
}

std::string lambda_source_counts(const std::vector<MatchRow>& rows) {
  std::array<int, LAMBDA_SOURCES.size()> counts{};
  int without = 0, unrecorded = 0;  // unrecorded: rows of archives older than the source
  for (const MatchRow& r : rows) {
    if (!r.summary) {
      ++without;
      continue;
    }
    if (!r.lambda_source) {
      ++unrecorded;
      continue;
    }
    for (size_t k = 0; k < LAMBDA_SOURCES.size(); ++k)
      if (LAMBDA_SOURCES[k].kind == r.lambda_source->kind) ++counts[k];
  }
  // The total counts every row, including those without λ or without a recorded source.
  std::string text = "完成 " + std::to_string(rows.size()) + " 场：λ 来自";
  for (size_t k = 0; k < LAMBDA_SOURCES.size(); ++k)
    text += std::string(k ? "、" : "") + std::string(LAMBDA_SOURCES[k].title) + " " + std::to_string(counts[k]) + " 场";
  // These two parts appear only when their count is nonzero.
  if (unrecorded > 0) text += "、未记来源 " + std::to_string(unrecorded) + " 场";
  if (without > 0) text += "、无 λ " + std::to_string(without) + " 场";
  return text;
}

int week_number(std::string_view ch) {
  static constexpr std::pair<std::string_view, int> WEEK[] = {{"一", 1}, {"二", 2}, {"三", 3}, {"四", 4},
                                                              {"五", 5}, {"六", 6}, {"日", 7}, {"天", 7}};
  for (auto [c, n] : WEEK)
    if (c == ch) return n;
  return 0;
}

// Compares field by field: group first, then weekday, number, value and finally text.
bool SortKey::operator<(const SortKey& o) const {
  if (group != o.group) return group < o.group;
  if (week != o.week) return week < o.week;
  if (number != o.number) return number < o.number;
  if (value != o.value) return value < o.value;
  return text < o.text;
}

SortKey table_sort_key(std::string_view cell, std::string_view col) {
  const std::string t = trim(cell);
  SortKey key;
  if (col == "编号") {
    // regex_search finds the code anywhere in the cell and allows spaces or tabs before the
    // digits: "周五 7" gives week 5, number 7.
    static const std::regex code("周(一|二|三|四|五|六|日|天)[ \\t]*([0-9]+)");
    std::smatch m;
    if (std::regex_search(t, m, code)) {
      if (auto n = parse_int(m[2].str())) {
        key.group = 0;
        key.week = week_number(m[1].str());
        key.number = *n;
        return key;
      }
    }
    // A cell with no readable code stays in group 1 and follows every coded line, ordered by text.
    key.text = t;
    return key;
  }
  if (col == "来源") {
    // week is reused for the source's position in LAMBDA_SOURCES, and number takes every digit in
    // the cell joined together; a cell without digits gives 0. An unknown source keeps group 1.
    for (size_t k = 0; k < LAMBDA_SOURCES.size(); ++k) {
      if (!t.starts_with(LAMBDA_SOURCES[k].title)) continue;
      key.group = 0;
      key.week = static_cast<int>(k);
      std::string digits;
      for (char c : t)
        if (c >= '0' && c <= '9') digits += c;
      key.number = parse_int(digits).value_or(0);
      return key;
    }
    return key;
  }
  if (is_number_col(col)) {
    // Empty cells and dash cells have no value and go to group 1, after every number.
    if (t.empty() || t == "-" || t == "—") return key;
    std::string digits;
    // Every '+' is dropped so a signed cell such as a positive 净胜 parses as a number.
    for (char c : t)
      if (c != '+') digits += c;
    if (auto v = parse_number(digits)) {
      key.group = 0;
      key.value = *v;
    }
    return key;
  }
  // Any other column sorts by its trimmed text in group 0, so empty cells come first.
  key.group = 0;
  key.text = t;
  return key;
}

FilterArgs filter_args(std::string_view mode, std::string_view band, std::string_view threshold) {
  FilterArgs a;
  // An unknown mode label falls back to all; an unreadable band or threshold keeps FilterArgs'
  // default.
  a.mode = parse_filter_mode(mode).value_or(FilterMode::all);
  if (auto v = parse_number(band)) a.band = *v;
  if (auto v = parse_number(threshold)) a.threshold = *v;
  return a;
}

std::string filter_status(const FilterArgs& a, int shown, int total) {
  return "筛选「" + std::string(filter_mode_info(a.mode).label) + "」：" + std::to_string(shown) + "/" +
         std::to_string(total) + " 场（近乎≤" + format_general(a.band) + "，深让≥" + format_general(a.threshold) + "）";
}

}  // namespace corvane
