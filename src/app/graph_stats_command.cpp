#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "app/graph_commands.h"
#include "base/json_file.h"
#include "base/logging.h"
#include "base/paths.h"
#include "graph/local_graph_storage.h"

namespace corvane {

std::unique_ptr<LocalGraphStorage> open_graph_store(const std::string& data_file) {
  if (data_file.empty()) return std::make_unique<LocalGraphStorage>();
  return std::make_unique<LocalGraphStorage>(ojson::object(), data_file);
}

// The figures alone on standard output (log lines go to standard error), as
// Chinese lines or, with --json, as the statistics record.
GraphAction add_stats_command(CLI::App& app, const std::string& data_file) {
  auto* cmd = app.add_subcommand("stats", "打印图库统计 (节点与关系数量)");
  auto json = std::make_shared<bool>(false);
  cmd->add_flag("--json", *json, "以 JSON 输出（供脚本读取）");
  return [cmd, json, &data_file]() {
    if (!*cmd) return -1;
    auto store = open_graph_store(data_file);
    // Before connecting: a missing file (and none shipped to copy) is the whole
    // message, not a "ready" line before it.
    std::error_code ec;
    const bool shipped =
        has_resource_dir() && std::filesystem::exists(resource_dir() / "graph_db" / "graph_db_data.json", ec);
    if (!shipped && !std::filesystem::exists(store->data_file(), ec)) {
      std::cerr << "没有图库文件：" << store->data_file().string() << std::endl;
      return 1;
    }
    store->connect();
    if (!std::filesystem::exists(store->data_file(), ec)) {
      std::cerr << "没有图库文件：" << store->data_file().string() << std::endl;
      return 1;
    }
    if (store->load_incomplete()) {
      std::cerr << "图库文件读取失败：" << store->data_file().string() << std::endl;
      return 1;
    }
    // Read-only: the store is not closed, so the data file is not rewritten.
    const ojson stats = store->get_stats();
    if (*json) {
      std::cout << dump_json(stats) << std::endl;
      return 0;
    }
    std::cout << "图库文件：" << store->data_file().string() << "\n";
    std::cout << "节点总数：" << stats["total_nodes"].get<long long>() << "\n";
    for (const auto& [label, n] : stats["nodes"].items())
      std::cout << "  " << label << "：" << n.get<long long>() << "\n";
    std::cout << "关系总数：" << stats["total_relationships"].get<long long>() << "\n";
    for (const auto& [type, n] : stats["relationships"].items())
      std::cout << "  " << type << "：" << n.get<long long>() << "\n";
    std::cout << std::flush;
    return 0;
  };
}

}  // namespace corvane
