// corvane-analyze: the full reading of one match from the history graph.
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "graph/team_suggestions.h"
#include "base/interrupt.h"
#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/text.h"
#include "verdict/analysis_report.h"
#include "verdict/enhanced_analyzer.h"
#include "names/team_name_normalizer.h"
#include "lambda/analyzer_model.h"
#include "base/command_run.h"

namespace {

// Says on standard error when the graph has no match of a side, with the
// nearest names it does know; the analysis goes on with the defaults.
void warn_unknown_team(corvane::EnhancedAnalyzer& analyzer, const std::string& given, int total,
                       const std::string& name_note) {
  if (!name_note.empty()) std::cerr << name_note << std::endl;
  // A side whose only candidates were turned away by --league is said so already.
  if (total > 0 || analyzer.storage() == nullptr || !name_note.empty()) return;
  // A club whose every match lies on or after the day is known, just not yet.
  if (analyzer.storage()->find_team_sample(given, 1)->total > 0) {
    std::cerr << "提示：图库中球队“" << given << "”在 " << analyzer.as_of() << " 之前没有比赛记录，按默认值分析"
              << std::endl;
    return;
  }
  std::cerr << corvane::unknown_team_notice(*analyzer.storage(), given) << std::endl;
}

}  // namespace

static int run_main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{"单场分析：按本地历史图库估算两队期望进球 λ，给出比分分布、赔率对照、信号与结论"};
  add_help_sections(app, {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_RESOURCES", "CORVANE_LAMBDA_MODEL"},
                          "corvane-analyze 阿森纳 切尔西 --odds-win 1.85 --odds-draw 3.6 --odds-lose 4.2",
                          "按图库与这组胜平负赔率分析阿森纳主场对切尔西"});
  std::string home, away, date;
  double odds_win = 0, odds_draw = 0, odds_lose = 0;
  app.add_option("主队", home, "主队名")->type_name("")->required();
  app.add_option("客队", away, "客队名")->type_name("")->required();
  app.add_option("--odds-win", odds_win, "胜赔率（0 为不给）")->type_name("赔率")->check(odds_value());
  app.add_option("--odds-draw", odds_draw, "平赔率（0 为不给）")->type_name("赔率")->check(odds_value());
  app.add_option("--odds-lose", odds_lose, "负赔率（0 为不给）")->type_name("赔率")->check(odds_value());
  app.add_option("--date", date, "比赛日期 YYYY-MM-DD（缺省今天）")->type_name("日期")->check(real_day());
  std::string league;
  app.add_option("--league", league,
                 "比赛的联赛或赛事（如 巴西甲）：只按部分队名对上的球队须在此赛事或可同场的杯赛中有记录")
      ->type_name("赛事");
  // The setting is the default; a value that names no model is said when the run starts.
  std::vector<std::string> setting_problems;
  const LambdaModel setting = lambda_model_setting([&](const std::string& line) { setting_problems.push_back(line); });
  std::string lambda_model = lambda_model_name(setting);
  app.add_option("--lambda-model", lambda_model, "λ 模型：" + lambda_model_choices())
      ->type_name("模型")
      ->check(one_of(lambda_model_keys()));
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  // Only warnings reach the log: standard error carries them beside the notices.
  setup_logging(std::nullopt, spdlog::level::warn);
  if (strip_unicode(home).empty() || strip_unicode(away).empty()) return usage_error(app, "球队名不能为空");
  const std::string home_canon = get_normalizer().match_query(home).canonical;
  if (home_canon == get_normalizer().match_query(away).canonical)
    return usage_error(app, "主队和客队是同一支球队：" + home_canon);
  exit_on_interrupt();
  for (const auto& line : setting_problems) std::cerr << line << std::endl;

  try {
    // Odds count only all three together; 0 is "not given".
    int given = (odds_win != 0) + (odds_draw != 0) + (odds_lose != 0);
    MatchOdds odds;
    if (given == 3) odds.had = OddsTriple{odds_win, odds_draw, odds_lose};
    if (given == 1 || given == 2)
      std::cerr << "提示：只给出了部分赔率，须 --odds-win、--odds-draw、--odds-lose 三项齐全才计入，本次按无赔率分析"
                << std::endl;
    // The day of the analysis: the match's day, else today. Matches of that day
    // and later are not read, as in the daily run and the backtest.
    const std::string as_of = date.empty() ? today_iso() : date;
    EnhancedAnalyzer analyzer;
    analyzer.set_as_of(as_of);
    const LambdaModel model = parse_lambda_model(lambda_model).value_or(setting);
    std::optional<AnalyzerModel> fitted;
    if (model != LambdaModel::recipe) {
      analyzer.ensure_connected();
      fitted.emplace(model, *analyzer.storage(), as_of);
      fitted->attach(analyzer);
    }
    AnalysisResult result = analyzer.analyze_matches(home, away, odds, date, std::nullopt, league);
    warn_unknown_team(analyzer, home, result.home_total, result.home_name_note);
    warn_unknown_team(analyzer, away, result.away_total, result.away_name_note);
    std::cout << format_analysis_report(result) << std::flush;
    if (fitted) std::cout << fitted_model_line(model, fitted->last()) << std::endl;
    analyzer.close();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
