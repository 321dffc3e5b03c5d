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

fs::path resolve_base_dir() { return fs::absolute(root_dir()); }

fs::path resolve_data_file() { return resolve_base_dir() / "graph_db_data.json"; }

// Copies the bundled graph only when no data file exists yet and a resource directory holds one.
// The copy goes to a temporary name first and takes the bundle's modification time and
// permissions, so a fresh copy carries the bundle's own stamp.
void init_data_file_from_bundle(const fs::path& data_file) {
  std::error_code ec;
  if (fs::exists(data_file, ec)) return;
  if (!has_resource_dir()) return;
  fs::path bundled = resource_dir() / "graph_db" / "graph_db_data.json";
  if (!fs::exists(bundled, ec)) return;
  fs::path tmp = data_file;
  // The temporary name adds the process id and a random number below 1000000, for example
  // ".tmp-4242-381907", so two processes starting at once do not write into the same temporary
  // file.
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}() % 1000000);
  try {
    fs::create_directories(data_file.parent_path());
    fs::copy_file(bundled, tmp, fs::copy_options::overwrite_existing);
    fs::last_write_time(tmp, fs::last_write_time(bundled));
    fs::permissions(tmp, fs::status(bundled).permissions());
    // A link, unlike a rename, never replaces: a graph that a writer saved
    // meanwhile stays, and the copy is whole or absent.
    fs::create_hard_link(tmp, data_file, ec);
    // file_exists means a data file appeared after the check above; that file is kept and nothing
    // is logged.
    const bool there_already = ec == std::errc::file_exists;
    if (ec && !there_already) fs::rename(tmp, data_file);  // a file system without links
    // After a link the temporary file is a second name for the data file, so removing it leaves
    // the data file in place; after a rename it no longer exists, and the error lands in ec
    // instead of throwing.
    fs::remove(tmp, ec);
    if (!there_already) logger()->info("已从打包数据初始化图库: {}", data_file.string());
  } catch (const std::exception& e) {
    // Removes a partly written temporary file; any error from the removal goes to ec, so it cannot
    // throw from inside the catch.
    fs::remove(tmp, ec);
    logger()->warn("复制内置图库数据失败: {}", e.what());
  }
}

// ---------------------------------------------------------------- lifecycle

LocalGraphStorage::LocalGraphStorage(ojson config) : LocalGraphStorage(std::move(config), resolve_data_file()) {}

// A configuration that is not an object is replaced by an empty object. Interning these keys once
// lets later attribute lookups use the stored key ids instead of key strings.
LocalGraphStorage::LocalGraphStorage(ojson config, fs::path data_file)
    : config_(config.is_object() ? std::move(config) : ojson::object()), data_file_(std::move(data_file)) {
  k_.uid = graph_.intern_key("uid");
  k_.name = graph_.intern_key("name");
  k_.name_zh = graph_.intern_key("name_zh");
  k_.match_id = graph_.intern_key("match_id");
  k_.date = graph_.intern_key("date");
  k_.home_score = graph_.intern_key("home_score");
  k_.play_type = graph_.intern_key("play_type");
  k_.match_num = graph_.intern_key("match_num");
  k_.code = graph_.intern_key("code");
  k_.timestamp = graph_.intern_key("timestamp");
  k_.total = graph_.intern_key("total");
  k_.away_score = graph_.intern_key("away_score");
  k_.home_team_name = graph_.intern_key("home_team_name");
  k_.away_team_name = graph_.intern_key("away_team_name");
  k_.competition_name = graph_.intern_key("competition_name");
  k_.league_name = graph_.intern_key("league_name");
}

// Always returns true: a failed or partial load is recorded in load_failed_, not in the result.
// The indexes are rebuilt after every load.
bool LocalGraphStorage::connect() {
  connected_ = true;
  load();
  build_indexes();
  logger()->info("✓ 本地图数据库已就绪 ({})", graph_.name());
  return true;
}

// The write lock is taken only on the first call and is kept across reconnects until close
// releases it.
bool LocalGraphStorage::connect_for_writing(std::chrono::milliseconds wait, const GraphWriteLock::Notice& notice) {
  if (!write_lock_) write_lock_.emplace(data_file_, wait, notice);
  return connect();
}

void LocalGraphStorage::close() {
  connected_ = false;
  // The lock goes with the close, also when the save throws.
  struct Release {
    std::optional<GraphWriteLock>& lock;
    ~Release() { lock.reset(); }
  } release{write_lock_};
  if (load_failed_) {
    // Saving now would replace the file with the part that loaded.
    logger()->warn("数据文件未能完整加载，为保护原文件不保存: {}", data_file_.string());
    return;
  }
  if (!modified_) {
    logger()->info("本地图数据库未改动，已关闭（不重写文件）");
    return;
  }
  save();
  logger()->info("本地图数据库已保存并关闭");
}

// Identifies a file version by device, inode, size and modification time in nanoseconds; for
// example 5 s and 7 ns give 5000000007. A file that cannot be stat-ed gives a default FileStamp,
// so two missing files compare equal.
LocalGraphStorage::FileStamp LocalGraphStorage::stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return FileStamp{};
  return FileStamp{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void LocalGraphStorage::load() {
  load_failed_ = false;
  drop_write_indexes();
  init_data_file_from_bundle(data_file_);
  // Taken before reading: a file replaced while it is read then counts as changed.
  loaded_stamp_ = stamp_of(data_file_);
  std::error_code ec;
  // With no file and no bundle, the graph and modified_ keep whatever they held before.
  if (!fs::exists(data_file_, ec)) return;
  modified_ = false;
  GraphFileLoad r = load_graph_file(data_file_, graph_);
  // A parsed file without an integer next_id starts ids at 0. A file that could not be read leaves
  // next_node_id_ unchanged.
  if (r.parsed) next_node_id_ = r.next_id.value_or(0);
  if (!r.error.empty()) {
    load_failed_ = true;
    logger()->warn("加载数据文件失败: {}", r.error);
  } else {
    logger()->info("  加载 {} 节点, {} 边", r.node_entries, r.edge_entries);
  }
  // New ids must never collide with ids already in the file.
  int64_t max_id = -1;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n)) continue;
    std::string_view id = graph_.node_id(n);
    // Only all-digit ids count. For example, ids "7", "12" and "t3" give max_id 12, and a next_id
    // of 10 is then raised to 13.
    if (!is_decimal_id(id)) continue;
    int64_t v = 0;
    for (char c : id) v = v * 10 + (c - '0');
    max_id = std::max(max_id, v);
  }
  if (next_node_id_ <= max_id) {
    logger()->warn("next_id {} 不大于已有节点编号 {}，已改为 {}", next_node_id_, max_id, max_id + 1);
    next_node_id_ = max_id + 1;
  }
}

// Without a held write lock, the lock is taken just for this save, and the save refuses to run if
// the file's stamp differs from the one taken at load. A lock held since connect_for_writing skips
// that check.
void LocalGraphStorage::save() {
  std::optional<GraphWriteLock> own;
  if (!write_lock_) {
    own.emplace(data_file_, graph_lock_wait());
    if (stamp_of(data_file_) != loaded_stamp_)
      throw std::runtime_error("图库文件在本程序读取之后已被其他程序改写；为不覆盖对方写入的场次，本次改动没有保存: " +
                               data_file_.string());
  }
  write_text_atomic(data_file_, graph_file_text(graph_, next_node_id_, iso_now_micro()));
  // The stamp is taken again after writing, so this process's own write does not count as a
  // foreign change at the next save.
  loaded_stamp_ = stamp_of(data_file_);
  modified_ = false;
}

// Only labels with a positive count are listed; when not connected the total is 0 and no labels
// are shown.
std::string LocalGraphStorage::to_string() const {
  std::string labels;
  long long total = 0;
  if (connected_) {
    ojson stats = get_stats();
    total = stats["total_nodes"].get<long long>();
    for (auto it = stats["nodes"].begin(); it != stats["nodes"].end(); ++it) {
      if (it.value().get<long long>() <= 0) continue;
      if (!labels.empty()) labels += ", ";
      labels += it.key() + "=" + std::to_string(it.value().get<long long>());
    }
  }
  return fmt::format("<LocalGraphStorage {} 节点={} {}>", graph_.name(), total, labels);
}

}  // namespace corvane
