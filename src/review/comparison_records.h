#pragma once
// The judgement of an archived day against the finished results, as stored in
// the day's archive (`comparison`) and, per day, in the accuracy ledger.
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "lambda/score_records.h"

namespace corvane {

// One judged match.
struct ComparisonItem {
  std::string match_num;
  std::string home;
  std::string away;
  std::optional<double> gd;     // predicted goal difference (the summary's)
  std::optional<double> total;  // predicted total
  std::string actual;           // "h:a", or "" when no result was found
  std::string note;

  // Read from items that carry their own "主"/"平"/"客" record; never written.
  Probs1x2 p_1x2;

  ojson to_json() const;
  static ComparisonItem from_json(const ojson& j);
};

// One day's figures; also one day's entry of the accuracy ledger.
struct ComparisonSummary {
  int matched = 0;
  int total_rows = 0;
  std::optional<double> dir_hit;  // percent, 1 decimal; none when nothing was judged
  int dir_n = 0;
  std::optional<double> near_draw_hit;
  int near_n = 0;
  std::optional<double> reasonable_hit;
  std::optional<double> top3_hit;
  std::optional<double> avg_total_err;  // goals, 2 decimals
  std::string compared_at;              // YYYY-MM-DD HH:MM:SS

  ojson to_json() const;
  static ComparisonSummary from_json(const ojson& j);
};

struct ComparisonResult {
  ComparisonSummary summary;
  std::vector<ComparisonItem> items;  // one per row with a summary, in row order
  std::string text;                   // the readable comparison

  ojson to_json() const;
  static ComparisonResult from_json(const ojson& j);
};

}  // namespace corvane
