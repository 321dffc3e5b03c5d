// corvane-graph: maintenance commands for the match history graph.
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "app/graph_commands.h"
#include "base/command_run.h"
#include "base/interrupt.h"
#include "base/plain_files.h"

static int run_main(int argc, char** argv) {
  using namespace corvane;
  CLI::App app{"图库维护：比赛历史图库的统计，以及导入赛果库和 football-data.co.uk 的 CSV 文件"};
  add_help_sections(app, {{"CORVANE_ROOT", "XDG_DATA_HOME", "CORVANE_RESOURCES", "CORVANE_GRAPH_LOCK_WAIT"},
                          "corvane-graph import-csv E0.csv SP1.csv",
                          "把英超、西甲一个赛季的比赛导入图库"});
  std::string data_file;
  app.add_option("--data", data_file, "图库数据文件（默认：程序目录下的 graph_db_data.json）")->type_name("文件");
  app.require_subcommand(1);
  const std::vector<GraphAction> actions = {add_stats_command(app, data_file),
                                            add_import_results_command(app, data_file),
                                            add_import_csv_command(app, data_file)};
  if (auto status = parse_command_line(app, argc, argv)) return *status;
  exit_on_interrupt();
  try {
    // A graph file named through a symbolic link: its target is read, locked and
    // replaced, the link kept; a device, FIFO or folder is refused before anything is read.
    if (!data_file.empty()) data_file = user_file_target(data_file).string();
    for (const GraphAction& act : actions)
      if (int rc = act(); rc >= 0) return rc;
  } catch (const std::exception& e) {
    // E.g. a program folder that does not exist: a message, never an abort.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 2;
}

int main(int argc, char** argv) { return corvane::run_command(argc, argv, run_main); }
