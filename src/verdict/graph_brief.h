#pragma once
// A short brief of a graph analysis for the match-history view.
#include <string>

#include "verdict/enhanced_analyzer.h"

namespace corvane {

// Probabilities may be fractions or percent (a record with any value above 1 is
// read as percent); a side's grade shows as "{icon} {rating}（{match_count}场）".
std::string format_graph_brief(const AnalysisResult& er);

}  // namespace corvane
