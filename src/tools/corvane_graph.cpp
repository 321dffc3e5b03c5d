// corvane-graph: maintenance commands for the match history graph.
#include <iostream>
#include <optional>

#include <CLI/CLI.hpp>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"

namespace {

// Each subcommand registers its options and the action to run after parsing.
using Action = std::function<int()>;

Action add_stats_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("stats", "打印图库统计 (节点与关系数量)");
  return [cmd, &data_file]() {
    if (!*cmd) return -1;
    corvane::LocalGraphStorage store = data_file.empty()
                                           ? corvane::LocalGraphStorage()
                                           : corvane::LocalGraphStorage(corvane::ojson::object(), data_file);
    store.connect();
    std::cout << corvane::dump_json(store.get_stats()) << "\n";
    // Read-only: the store is not closed, so the data file is not rewritten.
    return 0;
  };
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Corvane 图库维护工具 (match history graph tools)"};
  std::string data_file;
  app.add_option("--data", data_file, "graph data file (default: graph_db_data.json in the program folder)");
  app.require_subcommand(1);
  std::vector<Action> actions;
  actions.push_back(add_stats_command(app, data_file));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  for (const Action& act : actions) {
    int rc = act();
    if (rc >= 0) return rc;
  }
  return 2;
}
