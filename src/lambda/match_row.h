#pragma once
// One analysed match of the day: what filters, tickets, the window, archives
// and the comparison all work on.
#include <optional>
#include <string>

#include "base/json_file.h"
#include "lambda/lambda_model.h"
#include "lambda/lambda_source.h"
#include "lambda/score_records.h"

namespace corvane {

struct MatchRow {
  std::string match_num;
  std::string league;
  std::string home;
  std::string away;
  std::string date;                 // YYYY-MM-DD
  std::string time;                 // HH:MM
  std::optional<double> goal_line;  // home side's handicap, negative when it gives goals
  ojson hhad = ojson::object();     // feed odds, passed through unchanged
  ojson had = ojson::object();
  std::optional<double> raw_home_lambda;  // before calibration, 2 decimals
  std::optional<double> raw_away_lambda;
  std::optional<double> home_lambda;  // calibrated, 2 decimals
  std::optional<double> away_lambda;
  std::optional<double> gd;
  std::optional<double> total;
  std::string who;  // direction sentence, or the note when there is no summary
  std::optional<LambdaSummary> summary;
  std::string report;
  std::string error;
  // Where the λ pair came from; none for a row without λ (and in older archives).
  std::optional<LambdaSource> lambda_source;
  // The model behind the λ: the recipe (then not stored), or a fitted model,
  // whose rows keep their fitted ρ and are not calibrated. A stored key that
  // names no model is said in the log and read as the recipe.
  LambdaModel lambda_model = LambdaModel::recipe;
  std::optional<double> model_rho;
  // Matches the graph held for each side when the row was analysed; none in
  // archives written before they were kept (and for a match that failed).
  std::optional<int> home_history;
  std::optional<int> away_history;

  // A row with a summary and a goal difference takes part in filters and tickets.
  bool usable() const { return summary.has_value() && gd.has_value(); }

  ojson to_json() const;
  // Tolerant: unknown keys ignored, missing keys empty; a summary that is not a
  // non-empty object reads as none.
  static MatchRow from_json(const ojson& j);
};

// The row's report as it is shown and printed: the stored report and, for a
// row whose λ source is known, the line that says it.
std::string shown_report(const MatchRow& row);

}  // namespace corvane
