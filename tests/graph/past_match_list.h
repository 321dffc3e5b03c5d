#pragma once
// Stored match records read as the store hands them to the analysis.
#include <vector>

#include "base/json_file.h"
#include "graph/match_scores.h"

namespace corvane {

inline std::vector<PastMatch> past_matches_of(const std::vector<ojson>& matches) {
  std::vector<PastMatch> out;
  for (const ojson& m : matches) out.push_back(past_match_of(m));
  return out;
}

}  // namespace corvane
