// corvane-names: the team-name normalizer's diagnostic report.
#include <iostream>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "app/command_line.h"
#include "app/team_name_report.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/logging.h"

static int run_main(int argc, char** argv) {
  CLI::App app{
      "球队名称归一化器诊断：示例名称的规范名与 UID、图库中需合并的球队、映射表统计。"
      "只读取图库文件 graph_db_data.json，不改写它。"};
  corvane::add_help_sections(
      app,
      {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_RESOURCES"}, "corvane-names > names.txt", "诊断报告写进 names.txt"});
  // A present status (help or bad arguments) ends the program with that code.
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  corvane::exit_on_interrupt();
  try {
    // Logging is set up inside the try, so a failure there is a message and exit 1. The "%v"
    // pattern comes after setup, so report lines carry no timestamp or level.
    corvane::setup_logging();
    spdlog::set_pattern("%v");  // bare messages
    corvane::print_team_name_report(std::cout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
