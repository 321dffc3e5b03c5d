#pragma once
// Where a row's λ pair came from: the history graph (and how many matches stand
// behind it), the market's odds where the graph is silent, or the defaults.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

enum class LambdaSourceKind { graph, odds, fallback };

struct LambdaSourceInfo {
  LambdaSourceKind kind;
  std::string_view key;    // in archives
  std::string_view title;  // in the table, the status line and reports
};
inline constexpr std::array<LambdaSourceInfo, 3> LAMBDA_SOURCES = {{
    {LambdaSourceKind::graph, "graph", "图库"},
    {LambdaSourceKind::odds, "odds", "赔率"},
    {LambdaSourceKind::fallback, "default", "默认"},
}};

const LambdaSourceInfo& lambda_source_info(LambdaSourceKind kind);
// nullopt for a key that is none of the table's.
std::optional<LambdaSourceKind> parse_lambda_source_kind(std::string_view key);

struct LambdaSource {
  LambdaSourceKind kind = LambdaSourceKind::fallback;
  int matches = 0;                  // graph: the thinner side's sample
  std::string pool;                 // odds: "had" or "hhad"
  std::optional<double> goal_line;  // odds of "hhad": the line they were read on

  static LambdaSource graph(int matches) { return {LambdaSourceKind::graph, matches, "", std::nullopt}; }
  static LambdaSource fallback() { return {}; }

  // Calibration corrects the recipe's own biases: only its λ go through it.
  bool calibrated() const { return kind != LambdaSourceKind::odds; }

  // "图库 12 场", "赔率", "默认".
  std::string label() const;
  // The report's line: "λ 来源：" with the label and what it means.
  std::string report_line() const;

  ojson to_json() const;
  // nullopt (and a warning in the log) when the kind is not one of the table's;
  // other keys read tolerantly.
  static std::optional<LambdaSource> from_json(const ojson& j);

  bool operator==(const LambdaSource&) const = default;
};

}  // namespace corvane
