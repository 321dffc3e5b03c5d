#include "app/csv_import_command.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "graph/csv_import.h"
#include "graph/local_graph_storage.h"

namespace corvane {

int run_import_csv(const std::vector<std::string>& files, const std::string& data_file) {
  std::vector<CsvMatch> matches;
  try {
    for (const auto& f : files) {
      auto part = read_football_data_csv(f);
      matches.insert(matches.end(), part.begin(), part.end());
    }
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

}  // namespace corvane
