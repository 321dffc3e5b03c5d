#pragma once
// What the window's match table shows and how it orders and filters lines.
// Kept free of the widget toolkit so every rule is testable on its own.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lambda/match_filters.h"
#include "lambda/match_row.h"

namespace corvane {

// Table columns, in order.
inline constexpr std::array<std::string_view, 10> TABLE_COLS = {"编号", "联赛", "对阵", "λ主",  "λ客",
                                                                "净胜", "总量", "来源", "让球", "对照"};

// The ten cell texts of a row's line.
std::array<std::string, 10> table_cells(const MatchRow& row);

// Sort key of one cell: (group, value). Group 0 sorts before group 1; within a
// group, numbered match codes compare by (weekday, number), numbers by value,
// λ sources in the order of their table (the graph by its match count), texts
// by their bytes (UTF-8 keeps code point order).
struct SortKey {
  int group = 1;
  int week = 0;
  long long number = 0;
  double value = 0.0;
  std::string text;
  bool operator<(const SortKey& o) const;
};
SortKey table_sort_key(std::string_view cell, std::string_view col);

// The status line after a run: the rows counted by where their λ came from,
// "完成 12 场：λ 来自图库 3 场、赔率 8 场、默认 1 场" (and 无 λ when some have none).
std::string lambda_source_counts(const std::vector<MatchRow>& rows);

// Weekday character of a match code to its number (一 1 … 日/天 7); 0 when unknown.
int week_number(std::string_view ch);

// The filter row's three texts as used: unreadable numbers fall back to 0.35 / 2,
// a label that names no filter (the box offers only FILTER_MODES) to 全部.
FilterArgs filter_args(std::string_view mode, std::string_view band, std::string_view threshold);
// "筛选「近乎」：3/12 场（近乎≤0.35，深让≥2）"
std::string filter_status(const FilterArgs& args, int shown, int total);

}  // namespace corvane
