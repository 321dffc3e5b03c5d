/*
 * Saves fetched matches through a shared library loaded at run time from ROOT/plugins. The library
 * is opened anew on each call, and Library's destructor closes it even when a step throws. The
 * calls run in a fixed order: load the configuration, open a manager, save the matches as one JSON
 * array, then close. Each error text comes back in a caller buffer of ERR_LEN bytes.
 */
#include "feeds/archive_component.h"

#include <dlfcn.h>

#include <memory>
#include <stdexcept>

#include "base/paths.h"
#include "feeds/db_manager_plugin.h"

namespace corvane {

namespace {

constexpr size_t ERR_LEN = 1024;

struct Library {
  void* handle = nullptr;
  ~Library() {
    if (handle) dlclose(handle);
  }
  template <typename Fn>
  Fn symbol(const char* name) const {
    void* p = dlsym(handle, name);
    if (!p) throw std::runtime_error(std::string("归档组件缺少函数 ") + name);
    return reinterpret_cast<Fn>(p);
  }
};

std::runtime_error failure(const char* call, const char* err) {
  // An empty error buffer gets a generic text.
  return std::runtime_error(std::string(call) + ": " + (err[0] ? err : "未知错误"));
}

}  // namespace

std::filesystem::path db_manager_library_path() { return root_dir() / "plugins" / "libcorvane_db_manager.so"; }

void archive_matches(const std::vector<FeedMatch>& matches, const std::string& play_type) {
  const auto path = db_manager_library_path();
  Library lib;
  // RTLD_NOW resolves every symbol at once, so missing dependencies fail here; RTLD_LOCAL keeps
  // the library's symbols from later loads.
  lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle) {
    const char* why = dlerror();
    throw std::runtime_error(why ? why : "无法加载归档组件 " + path.string());
  }
  auto load_config = lib.symbol<decltype(&corvane_db_load_config)>("corvane_db_load_config");
  auto open = lib.symbol<decltype(&corvane_db_open)>("corvane_db_open");
  auto save = lib.symbol<decltype(&corvane_db_save_matches)>("corvane_db_save_matches");
  auto close = lib.symbol<decltype(&corvane_db_close)>("corvane_db_close");

  char err[ERR_LEN] = {0};
  const char* config = load_config(err, ERR_LEN);
  if (!config) throw failure("load_db_config", err);
  void* manager = open(config, err, ERR_LEN);
  if (!manager) throw failure("DatabaseManager", err);

  ojson records = ojson::array();
  for (const auto& m : matches) records.push_back(m.to_json());
  const std::string payload = dump_json(records, -1);
  if (save(manager, payload.c_str(), play_type.c_str(), err, ERR_LEN) != 0) {
    // Closing after a failed save uses its own buffer, so the save's error text survives for the
    // exception.
    char ignored[ERR_LEN] = {0};
    close(manager, ignored, ERR_LEN);
    throw failure("save_matches", err);
  }
  if (close(manager, err, ERR_LEN) != 0) throw failure("close", err);
}

}  // namespace corvane
