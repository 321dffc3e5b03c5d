#pragma once
// Tolerant odds readers of the pool maps, shared by the feeds/ units.
// Included only by feeds/ units and their tests.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feeds/market_lines.h"

namespace corvane {

// Odds value as a number: null, "", "-" and unreadable values give nullopt.
std::optional<double> odds_float(const ojson& value);
// A valid triple (all three present and above 1) from win/draw/lose or h/d/a.
std::optional<WdlTriple> had_triple(const ojson& pool);

// The n cheapest pairs above 1 as "label@odds" joined by two blanks.
std::string cheapest(const std::vector<std::pair<std::string, std::optional<double>>>& items, size_t n = 3);

// Python-like `obj[k1] or obj[k2]`: the first key's value unless it is missing
// or empty (null, 0, "", [], {}), else the second key's value (null when absent).
ojson first_of(const ojson& obj, const char* k1, const char* k2);

}  // namespace corvane
