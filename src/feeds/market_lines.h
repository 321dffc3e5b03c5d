#pragma once
// Odds tools over Jingcai pool maps: tolerant odds reading, win/draw/loss
// triples (also derived from correct-score prices) and a short market summary.
// Pools may carry the FeedMatch key names or the official short ones.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

struct WdlTriple {
  double win = 0.0;
  double draw = 0.0;
  double lose = 0.0;
};
// {"win", "draw", "lose"} as numbers.
ojson to_json(const WdlTriple& t);

// Equivalent win/draw/loss odds (3 decimals) spread over the correct-score prices;
// nullopt with fewer than 6 usable scores or an outcome without any.
std::optional<WdlTriple> derive_wdl_from_crs(const ojson& crs);
// Summary lines of a match's pools (handicap, scores, totals, half/full).
std::vector<std::string> format_jc_market_lines(const ojson& m);

// An odds value as text: strings unchanged, numbers in shortest form, null empty.
std::string odds_text(const ojson& value);

}  // namespace corvane
