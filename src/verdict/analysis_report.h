#pragma once
// The one-match report of the analyzer's command line, built from an
// analysis result.
#include <string>

#include "verdict/enhanced_analyzer.h"

namespace corvane {

// Every line of the report, each ending in "\n" (the last one is the empty line
// after the closing rule).
std::string format_analysis_report(const AnalysisResult& result);

}  // namespace corvane
