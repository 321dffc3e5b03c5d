#pragma once
// The day's run: every on-sale match becomes one MatchRow.
#include <functional>
#include <string>
#include <vector>

#include "base/log_fn.h"
#include "feeds/feed_match.h"
#include "lambda/match_row.h"
#include "lambda/lambda_model.h"

namespace corvane {

// The first nine MatchRow fields of a feed match (λ fields left empty).
MatchRow extract_match_fields(const FeedMatch& m);

struct DayRunOptions {
  LambdaModel model = LambdaModel::recipe;
  // Progress lines.
  LogFn log;
  // One line per side the graph has no match of (with the nearest known
  // names), or whose name matched clubs of other competitions only in part
  // (then turned away), once per name.
  LogFn warn;
};

// Fetches the day's on-sale list afresh and analyses it match by match.
// Throws std::runtime_error when nothing is on sale (or the graph cannot be opened);
// a failure inside one match becomes that row's note.
std::vector<MatchRow> analyze_jingcai_matches(const DayRunOptions& options);

// The same on a given list (the fetch already done).
std::vector<MatchRow> analyze_feed_matches(const std::vector<FeedMatch>& matches, const DayRunOptions& options = {});

}  // namespace corvane
