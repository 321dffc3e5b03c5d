// The graph store and its file: where the file lives, loading, saving.
#include "graph/local_graph_storage.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/logging.h"
#include "base/paths.h"
#include "graph/graph_file.h"
#include "graph/local_graph_storage_detail.h"

namespace corvane {

namespace fs = std::filesystem;
using namespace store_detail;

// ---------------------------------------------------------------- files

fs::path _resolve_base_dir() { return fs::absolute(root_dir()); }

fs::path _resolve_data_file() { return _resolve_base_dir() / "graph_db_data.json"; }

void _init_data_file_from_bundle(const fs::path& data_file) {
  std::error_code ec;
  if (fs::exists(data_file, ec)) return;
  if (!has_resource_dir()) return;
  fs::path bundled = resource_dir() / "graph_db" / "graph_db_data.json";
  if (!fs::exists(bundled, ec)) return;
  try {
    fs::create_directories(data_file.parent_path());
    fs::copy_file(bundled, data_file, fs::copy_options::overwrite_existing);
    fs::last_write_time(data_file, fs::last_write_time(bundled));
    fs::permissions(data_file, fs::status(bundled).permissions());
    logger()->info("已从打包数据初始化图库: {}", data_file.string());
  } catch (const std::exception& e) {
    logger()->warn("复制内置图库数据失败: {}", e.what());
  }
}

// ---------------------------------------------------------------- lifecycle

LocalGraphStorage::LocalGraphStorage(ojson config) : LocalGraphStorage(std::move(config), _resolve_data_file()) {}

LocalGraphStorage::LocalGraphStorage(ojson config, fs::path data_file)
    : _config(config.is_object() ? std::move(config) : ojson::object()), _data_file(std::move(data_file)) {
  _k.uid = _graph.intern_key("uid");
  _k.name = _graph.intern_key("name");
  _k.name_zh = _graph.intern_key("name_zh");
  _k.match_id = _graph.intern_key("match_id");
  _k.date = _graph.intern_key("date");
  _k.home_score = _graph.intern_key("home_score");
  _k.play_type = _graph.intern_key("play_type");
  _k.match_num = _graph.intern_key("match_num");
  _k.code = _graph.intern_key("code");
  _k.timestamp = _graph.intern_key("timestamp");
  _k.total = _graph.intern_key("total");
  _k.away_score = _graph.intern_key("away_score");
  _k.home_team_name = _graph.intern_key("home_team_name");
  _k.away_team_name = _graph.intern_key("away_team_name");
  _k.competition_name = _graph.intern_key("competition_name");
  _k.league_name = _graph.intern_key("league_name");
}

bool LocalGraphStorage::connect() {
  _connected = true;
  _load();
  _build_indexes();
  logger()->info("✓ 本地图数据库已就绪 ({})", _graph.name());
  return true;
}

void LocalGraphStorage::close() {
  if (_load_failed) {
    // Saving now would replace the file with the part that loaded.
    logger()->warn("数据文件未能完整加载，为保护原文件不保存: {}", _data_file.string());
    _connected = false;
    return;
  }
  _save();
  _connected = false;
  logger()->info("本地图数据库已保存并关闭");
}

void LocalGraphStorage::_load() {
  _load_failed = false;
  _init_data_file_from_bundle(_data_file);
  std::error_code ec;
  if (!fs::exists(_data_file, ec)) return;
  GraphFileLoad r = load_graph_file(_data_file, _graph);
  if (r.parsed) _next_node_id = r.next_id.value_or(0);
  if (!r.error.empty()) {
    _load_failed = true;
    logger()->warn("加载数据文件失败: {}", r.error);
  } else {
    logger()->info("  加载 {} 节点, {} 边", r.node_entries, r.edge_entries);
  }
  // New ids must never collide with ids already in the file.
  int64_t max_id = -1;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n)) continue;
    std::string_view id = _graph.node_id(n);
    if (!is_decimal_id(id)) continue;
    int64_t v = 0;
    for (char c : id) v = v * 10 + (c - '0');
    max_id = std::max(max_id, v);
  }
  if (_next_node_id <= max_id) {
    logger()->warn("next_id {} 不大于已有节点编号 {}，已改为 {}", _next_node_id, max_id, max_id + 1);
    _next_node_id = max_id + 1;
  }
}

void LocalGraphStorage::_save() {
  write_text_atomic(_data_file, graph_file_text(_graph, _next_node_id, iso_now_micro()));
}

std::string LocalGraphStorage::to_string() const {
  std::string labels;
  long long total = 0;
  if (_connected) {
    ojson stats = get_stats();
    total = stats["total_nodes"].get<long long>();
    for (auto it = stats["nodes"].begin(); it != stats["nodes"].end(); ++it) {
      if (it.value().get<long long>() <= 0) continue;
      if (!labels.empty()) labels += ", ";
      labels += it.key() + "=" + std::to_string(it.value().get<long long>());
    }
  }
  return fmt::format("<LocalGraphStorage {} 节点={} {}>", _graph.name(), total, labels);
}

}  // namespace corvane
