// corvane-sample-graph: writes a made-up match history graph (sample data, not real results).
#include <cstdio>
#include <iostream>
#include <limits>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/plain_files.h"
#include "graph/sample_graph.h"

static int run_main(int argc, char** argv) {
  using namespace corvane;
  SampleGraphOptions options;
  std::string out;
  CLI::App app{
      "生成示例图库数据 graph_db_data.json（仅为示例数据，不是真实赛果）。\n"
      "为测试、基准和演示生成确定的示例比赛图库：球队部分真实，比赛与比分均为虚构。"};
  add_help_sections(
      app,
      {{}, "corvane-sample-graph --matches 2000 --seed 7 --out graph_db_data.json", "生成 2000 场虚构比赛的示例图库"});
  // Zero matches is accepted; the upper bound is the range of int.
  app.add_option("--matches", options.matches, "生成的比赛场数")
      ->type_name("场数")
      ->required()
      ->check(whole_in_range(0, std::numeric_limits<int>::max()));
  app.add_option("--seed", options.seed, "随机种子（同一种子生成同一文件）")
      ->type_name("种子")
      ->required()
      ->check(whole_in_range(0, std::numeric_limits<long long>::max()));
  app.add_option("--out", out, "输出文件（缺省写到标准输出，须重定向到文件或管道）")->type_name("文件");
  if (auto status = parse_command_line(app, argc, argv)) return *status;
  // Without --out the JSON goes to standard output, but only when that is a file or pipe.
  if (out.empty()) {
    // Megabytes of JSON are of no use on a screen.
    if (::isatty(STDOUT_FILENO))
      return usage_error(app, "标准输出是终端：请用 --out 指定文件，或把输出重定向到文件或管道");
    std::string text = generate_sample_graph(options);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A failed flush, such as a closed pipe, makes the exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The interrupt handler is installed only for the file path; the standard-output path has
  // already returned.
  exit_on_interrupt();
  try {
    // The whole text is generated before write_user_file is called, so a generation error throws
    // before the file is touched.
    write_user_file(out, generate_sample_graph(options));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
