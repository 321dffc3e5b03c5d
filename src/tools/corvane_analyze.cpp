// corvane-analyze: the full reading of one match from the history graph.
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "base/logging.h"
#include "graph/analysis_report.h"
#include "graph/enhanced_analyzer.h"

int main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{"增强分析器 - 单场比赛图数据库分析"};
  std::string home, away, date;
  double odds_win = 0, odds_draw = 0, odds_lose = 0;
  app.add_option("home", home, "主队名")->required();
  app.add_option("away", away, "客队名")->required();
  auto* win = app.add_option("--odds-win", odds_win, "胜赔率");
  auto* draw = app.add_option("--odds-draw", odds_draw, "平赔率");
  auto* lose = app.add_option("--odds-lose", odds_lose, "负赔率");
  app.add_option("--date", date, "比赛日期 YYYY-MM-DD");
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;

  try {
    // Only warnings reach the log: standard output carries the report.
    setup_logging(std::nullopt, spdlog::level::warn);
    ojson odds;
    bool all_given = win->count() > 0 && draw->count() > 0 && lose->count() > 0;
    if (all_given && odds_win != 0 && odds_draw != 0 && odds_lose != 0)
      odds = {{"win", odds_win}, {"draw", odds_draw}, {"lose", odds_lose}};
    EnhancedAnalyzer analyzer;
    AnalysisResult result = analyzer.analyze_matches(home, away, odds, date);
    std::cout << format_analysis_report(to_json(result)) << std::flush;
    analyzer.close();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
