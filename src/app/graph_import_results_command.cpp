/*
 * Registers corvane-graph import-results. Its action imports the results database into the graph,
 * prints the one summary line on standard output and turns any exception into status 1 with the
 * message on standard error.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/graph_commands.h"
#include "app/results_graph_import.h"

namespace corvane {

GraphAction add_import_results_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-results", "把赛果库 data/jcw_history.db 的完赛场次导入图库（已有的跳过）");
  return [cmd, &data_file]() {
    if (!*cmd) return -1;
    try {
      std::cout << results_import_line(import_results_into_graph(data_file)) << std::endl;
      return 0;
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
  };
}

}  // namespace corvane
