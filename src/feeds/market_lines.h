#pragma once
// Odds tools over Jingcai pool maps: tolerant odds reading, win/draw/loss
// triples (also derived from correct-score prices) and a short market summary.
// Pools may carry the FeedMatch key names or the official short ones.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_file.h"

namespace corvane {

struct WdlTriple {
  double win = 0.0;
  double draw = 0.0;
  double lose = 0.0;
};
// {"win", "draw", "lose"} as numbers.
ojson to_json(const WdlTriple& t);

// Odds value as a number: null, "", "-" and unreadable values give nullopt.
std::optional<double> _f(const ojson& value);
// A valid triple (all three present and above 1) from win/draw/lose or h/d/a.
std::optional<WdlTriple> _had_triple(const ojson& pool);
// Equivalent win/draw/loss odds (3 decimals) spread over the correct-score prices;
// nullopt with fewer than 6 usable scores or an outcome without any.
std::optional<WdlTriple> derive_wdl_from_crs(const ojson& crs);
// The n cheapest pairs above 1 as "label@odds" joined by two blanks.
std::string _cheapest(const std::vector<std::pair<std::string, std::optional<double>>>& items, size_t n = 3);
// Summary lines of a match's pools (handicap, scores, totals, half/full).
std::vector<std::string> format_jc_market_lines(const ojson& m);

// Python-like `obj[k1] or obj[k2]`: the first key's value unless it is missing
// or empty (null, 0, "", [], {}), else the second key's value (null when absent).
ojson _first_of(const ojson& obj, const char* k1, const char* k2);
// An odds value as text: strings unchanged, numbers in shortest form, null empty.
std::string odds_text(const ojson& value);

}  // namespace corvane
