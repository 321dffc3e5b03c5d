// The program: the day's run and the after-match actions from the command line.
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/app_info.h"
#include "app/cli_run.h"
#include "app/command_line.h"
#include "base/local_time.h"

int main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{TOOL_NAME};
  bool cli = false;
  bool update = false;
  int days = 14;
  std::string compare_day;
  app.add_flag("--cli", cli, "命令行跑完全部并保存文本");
  app.add_flag("--update-results", update, "从官网拉取最近完赛场次写入 data/jcw_history.db");
  app.add_option("--days", days, "与 --update-results 同用：拉取最近多少天（默认 14）");
  auto* compare = app.add_option("--compare", compare_day, "对照某日存档与赛果（YYYY-MM-DD，缺省为今天）")
                      ->expected(0, 1);
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  if (cli) return run_cli();
  if (update) return run_update_results(days);
  if (compare->count() > 0) return run_compare(compare_day.empty() ? today_iso() : compare_day);
  std::cerr << "本程序未编译窗口界面；请使用 --cli 运行当日分析（--help 查看全部选项）。" << std::endl;
  return 2;
}
