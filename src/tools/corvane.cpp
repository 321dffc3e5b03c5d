// The program: the day's run and the after-match actions from the command line.
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/app_info.h"
#include "app/cli_run.h"
#include "app/command_line.h"
#include "app/gui/window_main.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/local_time.h"
#include "lambda/lambda_model.h"

// Runs at most one action, because the excludes rules below keep --cli, --update-results and
// --compare apart. With none of them given, the window opens.
static int run_main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{
      "竞彩足球分析：拉取当天在售场次和官方赔率，按本地历史图库估算两队期望进球 λ，"
      "写出比分读法与出号文字并存档；不购彩。不带选项时打开窗口。"};
  add_help_sections(app,
                    {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_RESOURCES", "CORVANE_API_HOST", "CORVANE_SITE_HOST",
                      "CORVANE_LAMBDA_MODEL", "CORVANE_GRAPH_LOCK_WAIT", "CORVANE_RESULTS_PACE"},
                     "corvane --cli > day.txt",
                     "跑完今天的分析，报告写进 day.txt，进度和提示在标准错误"});
  bool cli = false;
  bool update = false;
  // The span for --update-results when neither --days nor --since is given.
  int days = 14;
  std::string since;
  std::string compare_day;
  auto* run = app.add_flag("--cli", cli, "命令行跑完全部并保存文本");
  auto* results = app.add_flag("--update-results", update, "从官网拉取最近完赛场次写入 data/jcw_history.db");
  auto* days_opt = app.add_option("--days", days, "与 --update-results 同用：拉取最近多少天（默认 14，最多 730）")
                       ->type_name("天数")
                       ->check(whole_in_range(1, MAX_UPDATE_DAYS))
                       ->needs(results);
  app.add_option("--since", since, "与 --update-results 同用：从这一天拉到今天（YYYY-MM-DD，最早 730 天前）")
      ->type_name("日期")
      ->check(real_day())
      ->needs(results)
      ->excludes(days_opt);
  // expected(0, 1) lets --compare stand alone. compare_day then stays empty and today is used,
  // which is why the branch below tests count() rather than the string.
  auto* compare = app.add_option("--compare", compare_day, "对照某日存档与赛果（YYYY-MM-DD，缺省为今天）")
                      ->expected(0, 1)
                      ->type_name("日期")
                      ->check(real_day());
  run->excludes(results)->excludes(compare);
  std::string lambda_model;
  app.add_option("--lambda-model", lambda_model, "与 --cli 同用：λ 模型 " + lambda_model_choices())
      ->type_name("模型")
      ->check(one_of(lambda_model_keys()))
      ->needs(run);
  results->excludes(compare);
  // A returned status, such as after help or a bad option, ends the run before any action.
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  if (cli) {
    // The option, else the setting the window reads too.
    auto say = [](const std::string& line) { std::cerr << line << std::endl; };
    // When --lambda-model is not given this is nullopt and the stored setting decides, with any
    // problem in it written to standard error.
    const std::optional<LambdaModel> chosen = parse_lambda_model(lambda_model);
    exit_on_interrupt();
    return run_cli(chosen ? *chosen : lambda_model_setting(say));
  }
  if (update) {
    if (!since.empty()) {
      std::string why;
      // days_since fills why when the day cannot be used, and that text becomes the usage error.
      std::optional<int> from = days_since(since, why);
      if (!from) return usage_error(app, why);
      days = *from;
    }
    exit_on_interrupt();
    return run_update_results(days);
  }
  if (compare->count() > 0) {
    exit_on_interrupt();
    return run_compare(compare_day.empty() ? today_iso() : compare_day);
  }
  return run_window(argc, argv);
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
