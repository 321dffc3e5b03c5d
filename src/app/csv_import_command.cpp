#include "app/csv_import_command.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/graph_commands.h"

#include "graph/csv_import.h"
#include "graph/local_graph_storage.h"

namespace corvane {

int run_import_csv(const std::vector<std::string>& files, const std::string& data_file) {
  std::vector<CsvMatch> matches;
  try {
    matches = read_football_data_files(files);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "；未导入任何场次" << std::endl;
    return 1;
  }
  auto owned = data_file.empty() ? std::make_unique<LocalGraphStorage>()
                                 : std::make_unique<LocalGraphStorage>(ojson::object(), data_file);
  LocalGraphStorage& store = *owned;
  store.connect();
  if (store.load_incomplete()) {
    std::cerr << "图库文件读取不完整，为保护原文件不做导入: " << store.data_file().string() << std::endl;
    return 1;
  }
  CsvImportStats stats = import_csv_matches(store, matches);
  try {
    store.close();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  std::cout << "导入完成：新增 " << stats.added << " 场比赛，涉及 " << stats.teams << " 支球队、" << stats.leagues
            << " 个联赛；已有跳过 " << stats.already << " 场" << std::endl;
  return 0;
}

GraphAction add_import_csv_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("import-csv", "把 football-data.co.uk 格式的 CSV 比赛文件导入图库（已有的跳过）");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("files", *files, "CSV 文件（或含这些文件的文件夹）")->required();
  return [cmd, files, &data_file]() { return *cmd ? run_import_csv(*files, data_file) : -1; };
}

}  // namespace corvane
