/*
 * Looks up, labels, words and archives a row's λ source through the LAMBDA_SOURCES table. to_json
 * writes only the keys its kind uses: the match count for graph, and the pool and goal line for
 * odds. from_json reads every key whatever the kind, and only an unknown kind rejects the object.
 */
#include "lambda/lambda_source.h"

#include "base/json_file.h"
#include "base/json_values.h"
#include "base/logging.h"
#include "base/numbers.h"

namespace corvane {

const LambdaSourceInfo& lambda_source_info(LambdaSourceKind kind) {
  for (const auto& info : LAMBDA_SOURCES)
    if (info.kind == kind) return info;
  // An unknown kind falls back to the last row, whose archive key is "default" while the enum
  // value is named fallback.
  return LAMBDA_SOURCES.back();
}

std::optional<LambdaSourceKind> parse_lambda_source_kind(std::string_view key) {
  for (const auto& info : LAMBDA_SOURCES)
    if (info.key == key) return info.kind;
  return std::nullopt;
}

std::string LambdaSource::label() const {
  std::string title(lambda_source_info(kind).title);
  // Only a graph label carries the count, so graph with 12 matches reads "图库 12 场".
  if (kind == LambdaSourceKind::graph) return title + " " + std::to_string(matches) + " 场";
  return title;
}

std::string LambdaSource::report_line() const {
  std::string line = "λ 来源：" + label();
  switch (kind) {
    case LambdaSourceKind::graph:
      return line + "（两队中样本较少一方的场数）";
    case LambdaSourceKind::odds:
      if (pool == "hhad")
        return line + "（图库无此队记录，由让球" + (goal_line ? format_general(*goal_line) : std::string()) +
               " 赔率反推，未经校准）";
      return line + "（图库无此队记录，由胜平负赔率反推，未经校准）";
    case LambdaSourceKind::fallback:
      return line + "（图库无此队记录，也没有可用赔率，λ 仅供参考）";
  }
  return line;
}

ojson LambdaSource::to_json() const {
  ojson j = json_object(3);
  j["kind"] = std::string(lambda_source_info(kind).key);
  if (kind == LambdaSourceKind::graph) j["matches"] = matches;
  if (kind == LambdaSourceKind::odds) {
    j["pool"] = pool;
    if (goal_line) j["goal_line"] = *goal_line;
  }
  return j;
}

std::optional<LambdaSource> LambdaSource::from_json(const ojson& j) {
  const std::string key = json_str(j, "kind");
  std::optional<LambdaSourceKind> kind = parse_lambda_source_kind(key);
  // An unknown kind is logged and rejected, so a caller can leave the row without a source.
  if (!kind) {
    get_logger("archive")->warn("λ 来源无法识别：{}", key);
    return std::nullopt;
  }
  LambdaSource s;
  s.kind = *kind;
  s.matches = json_int_or(j, "matches");
  s.pool = json_str(j, "pool");
  s.goal_line = json_num(j, "goal_line");
  return s;
}

}  // namespace corvane
