// The program: the day's run and the after-match actions from the command line.
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/app_info.h"
#include "app/cli_run.h"
#include "app/command_line.h"
#include "app/gui/window_main.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/local_time.h"

static int run_main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{TOOL_NAME};
  bool cli = false;
  bool update = false;
  int days = 14;
  std::string compare_day;
  auto* run = app.add_flag("--cli", cli, "命令行跑完全部并保存文本");
  auto* results = app.add_flag("--update-results", update, "从官网拉取最近完赛场次写入 data/jcw_history.db");
  app.add_option("--days", days, "与 --update-results 同用：拉取最近多少天（默认 14）")
      ->check(whole_in_range(1, 90))
      ->needs(results);
  auto* compare = app.add_option("--compare", compare_day, "对照某日存档与赛果（YYYY-MM-DD，缺省为今天）")
                      ->expected(0, 1)
                      ->check(real_day());
  run->excludes(results)->excludes(compare);
  std::string lambda_model;
  app.add_option("--lambda-model", lambda_model, "与 --cli 同用：λ 模型 recipe（默认）或 dc（Dixon-Coles 拟合）")
      ->check(one_of({"recipe", "dc"}))
      ->needs(run);
  results->excludes(compare);
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  if (cli) {
    // The run reads its model where the window does: CORVANE_LAMBDA_MODEL.
    if (!lambda_model.empty()) setenv("CORVANE_LAMBDA_MODEL", lambda_model.c_str(), 1);
    exit_on_interrupt();
    return run_cli();
  }
  if (update) {
    exit_on_interrupt();
    int status = run_update_results(days);
    // The analysis reads the graph, not the results database.
    if (status == 0) std::cout << "分析要用上新赛果，请接着运行：corvane-graph import-results" << std::endl;
    return status;
  }
  if (compare->count() > 0) {
    exit_on_interrupt();
    return run_compare(compare_day.empty() ? today_iso() : compare_day);
  }
  return run_window(argc, argv);
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
