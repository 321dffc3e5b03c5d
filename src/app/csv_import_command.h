#pragma once
// corvane-graph import-csv: played matches of football-data.co.uk files into the graph file.
#include <string>
#include <vector>

namespace corvane {

// Reads every file first (a folder: its *.csv files, by name): a fault in any
// of them imports nothing. Then adds the matches the graph lacks and saves the
// graph file atomically; a graph that loaded only part-way is refused. `data_file` empty: the program's graph file.
// Returns the exit status (messages on standard output / standard error).
int run_import_csv(const std::vector<std::string>& files, const std::string& data_file);

}  // namespace corvane
