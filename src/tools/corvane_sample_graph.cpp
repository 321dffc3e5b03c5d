// corvane-sample-graph: writes a made-up match history graph (sample data, not real results).
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "base/json_file.h"
#include "graph/sample_graph.h"

int main(int argc, char** argv) {
  corvane::SampleGraphOptions options;
  std::string out;
  CLI::App app{
      "生成示例图库数据 graph_db_data.json（仅为示例数据，不是真实赛果）.\n"
      "Writes a deterministic SAMPLE match graph for tests, benchmarks and demos: the clubs are partly real,\n"
      "the matches and scores are made up (sample data, not real results)."};
  app.add_option("--matches", options.matches, "number of matches to generate")->required()->check(CLI::NonNegativeNumber);
  app.add_option("--seed", options.seed, "random seed (same seed, same file)")->required();
  app.add_option("--out", out, "output file (default: standard output)");
  if (auto status = corvane::parse_command_line(app, argc, argv)) return *status;
  std::string text = corvane::generate_sample_graph(options);
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    corvane::write_text_atomic(out, text);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
