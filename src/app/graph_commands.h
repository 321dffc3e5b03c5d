#pragma once
// The subcommands of corvane-graph, one unit each. Each registers its options
// on the tool's parser and returns the action to run after parsing: the exit
// status, or -1 when its subcommand was not the one given.
#include <functional>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace corvane {

class LocalGraphStorage;

using GraphAction = std::function<int()>;

// The store of `data_file` (empty: the program's graph file), not yet connected.
std::unique_ptr<LocalGraphStorage> open_graph_store(const std::string& data_file);

// `stats [--json]`: node and relation counts alone on standard output.
GraphAction add_stats_command(CLI::App& app, const std::string& data_file);
// `import-results`: the finished matches of the results database the graph lacks.
GraphAction add_import_results_command(CLI::App& app, const std::string& data_file);
// `import-csv FILE…`: the played matches of football-data.co.uk files.
GraphAction add_import_csv_command(CLI::App& app, const std::string& data_file);

}  // namespace corvane
