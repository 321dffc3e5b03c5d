// The graph store and its file: where the file lives, loading, saving.
#include "graph/local_graph_storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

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
  fs::path tmp = data_file;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}() % 1000000);
  try {
    fs::create_directories(data_file.parent_path());
    fs::copy_file(bundled, tmp, fs::copy_options::overwrite_existing);
    fs::last_write_time(tmp, fs::last_write_time(bundled));
    fs::permissions(tmp, fs::status(bundled).permissions());
    // A link, unlike a rename, never replaces: a graph that a writer saved
    // meanwhile stays, and the copy is whole or absent.
    fs::create_hard_link(tmp, data_file, ec);
    const bool there_already = ec == std::errc::file_exists;
    if (ec && !there_already) fs::rename(tmp, data_file);  // a file system without links
    fs::remove(tmp, ec);
    if (!there_already) logger()->info("已从打包数据初始化图库: {}", data_file.string());
  } catch (const std::exception& e) {
    fs::remove(tmp, ec);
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

bool LocalGraphStorage::connect_for_writing(std::chrono::milliseconds wait, const GraphWriteLock::Notice& notice) {
  if (!_write_lock) _write_lock.emplace(_data_file, wait, notice);
  return connect();
}

void LocalGraphStorage::close() {
  _connected = false;
  // The lock goes with the close, also when the save throws.
  struct Release {
    std::optional<GraphWriteLock>& lock;
    ~Release() { lock.reset(); }
  } release{_write_lock};
  if (_load_failed) {
    // Saving now would replace the file with the part that loaded.
    logger()->warn("数据文件未能完整加载，为保护原文件不保存: {}", _data_file.string());
    return;
  }
  if (!_modified) {
    logger()->info("本地图数据库未改动，已关闭（不重写文件）");
    return;
  }
  _save();
  logger()->info("本地图数据库已保存并关闭");
}

LocalGraphStorage::FileStamp LocalGraphStorage::stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return FileStamp{};
  return FileStamp{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void LocalGraphStorage::_load() {
  _load_failed = false;
  drop_write_indexes();
  _init_data_file_from_bundle(_data_file);
  // Taken before reading: a file replaced while it is read then counts as changed.
  _loaded_stamp = stamp_of(_data_file);
  std::error_code ec;
  if (!fs::exists(_data_file, ec)) return;
  _modified = false;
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
  std::optional<GraphWriteLock> own;
  if (!_write_lock) {
    own.emplace(_data_file, graph_lock_wait());
    if (stamp_of(_data_file) != _loaded_stamp)
      throw std::runtime_error("图库文件在本程序读取之后已被其他程序改写；为不覆盖对方写入的场次，本次改动没有保存: " +
                               _data_file.string());
  }
  write_text_atomic(_data_file, graph_file_text(_graph, _next_node_id, iso_now_micro()));
  _loaded_stamp = stamp_of(_data_file);
  _modified = false;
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
