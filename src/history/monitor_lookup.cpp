/*
 * Builds a short text review of one match's odds monitoring by loading an optional shared library
 * at run time and calling its C functions in order: create an analyzer, load a day's session,
 * extract features from the match's snapshot list, then ask for rule hints. Each failure, from a
 * missing library to an answer that is not JSON, ends as a returned text rather than an exception.
 * The analyzer is freed before the library is closed.
 */
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/json_values.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "base/text.h"
#include "history/history_query.h"
#include "history/monitor_plugin.h"

namespace corvane {

namespace {

// Size of each error buffer handed to the library; the same length is passed as err_len.
constexpr size_t ERR_LEN = 1024;

// Owns the dlopen handle and the five resolved entry points; a missing library or symbol throws
// from the constructor, and the destructor closes the handle.
class MonitorLibrary {
 public:
  explicit MonitorLibrary(const std::filesystem::path& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      throw std::runtime_error(why ? why : "无法加载 " + path.string());
    }
    make = symbol<decltype(&corvane_monitor_new)>("corvane_monitor_new");
    load = symbol<decltype(&corvane_monitor_load_session)>("corvane_monitor_load_session");
    extract = symbol<decltype(&corvane_monitor_extract_features)>("corvane_monitor_extract_features");
    hints = symbol<decltype(&corvane_monitor_rule_hints)>("corvane_monitor_rule_hints");
    release = symbol<decltype(&corvane_monitor_free)>("corvane_monitor_free");
  }
  ~MonitorLibrary() { dlclose(handle_); }
  MonitorLibrary(const MonitorLibrary&) = delete;
  MonitorLibrary& operator=(const MonitorLibrary&) = delete;

  decltype(&corvane_monitor_new) make;
  decltype(&corvane_monitor_load_session) load;
  decltype(&corvane_monitor_extract_features) extract;
  decltype(&corvane_monitor_rule_hints) hints;
  decltype(&corvane_monitor_free) release;

 private:
  template <typename Fn>
  Fn symbol(const char* name) {
    void* p = dlsym(handle_, name);
    if (!p) {
      // The constructor is still running, so the destructor will not run to close the handle; it
      // is closed here before throwing.
      dlclose(handle_);
      throw std::runtime_error(std::string("缺少函数 ") + name);
    }
    return reinterpret_cast<Fn>(p);
  }
  void* handle_ = nullptr;
};

// One call: parsed answer, null for "nothing"; throws on a reported failure.
template <typename Call>
ojson ask(const char* what, Call call) {
  // Zeroed so that an empty first byte after the call means the library reported nothing rather
  // than a failure.
  char err[ERR_LEN] = {0};
  const char* text = call(err);
  if (!text) {
    if (err[0]) throw std::runtime_error(std::string(what) + ": " + err);
    return nullptr;
  }
  std::string s(text);
  // Text that strips to empty counts as "nothing", like a NULL without an error.
  if (strip_unicode(s).empty()) return nullptr;
  std::optional<ojson> v = parse_json_text(s);
  if (!v) throw std::runtime_error(std::string(what) + ": 返回的不是 JSON（或嵌套过深）");
  return std::move(*v);
}

// Puts the win, draw and lose odds found at odds.had of a snapshot after a label, with "-" for
// each one missing; a snapshot of another shape gives three dashes.
std::string odds_line(const char* label, const ojson& snapshot) {
  ojson had = ojson::object();
  if (snapshot.is_object() && snapshot.contains("odds") && snapshot["odds"].is_object() &&
      snapshot["odds"].contains("had") && snapshot["odds"]["had"].is_object())
    had = snapshot["odds"]["had"];
  auto v = [&](const char* key) { return had.contains(key) ? json_text(had[key]) : std::string("-"); };
  return std::string(label) + " 胜" + v("win") + " 平" + v("draw") + " 负" + v("lose");
}

}  // namespace

std::filesystem::path monitor_library_path() { return root_dir() / "plugins" / "libcorvane_monitor.so"; }

std::string lookup_monitor_text(const std::string& match_date, const std::string& match_num) {
  if (match_date.empty() || match_num.empty()) return "无监控会话（缺日期或编号）";
  std::unique_ptr<MonitorLibrary> lib;
  try {
    lib = std::make_unique<MonitorLibrary>(monitor_library_path());
  } catch (const std::exception& e) {
    return std::string("监控复盘模块不可用：") + e.what();
  }
  void* analyzer = nullptr;
  try {
    char err[ERR_LEN] = {0};
    analyzer = lib->make(err, ERR_LEN);
    if (!analyzer) throw std::runtime_error(std::string("MonitorResultAnalyzer: ") + (err[0] ? err : "未知错误"));
    // Frees the analyzer whenever this try block is left, by return or by throw; lib lives in the
    // outer scope, so the library is still open at that point.
    struct Release {
      MonitorLibrary& lib;
      void* a;
      ~Release() { lib.release(a); }
    } release{*lib, analyzer};

    auto load = [&](const std::string& key) {
      return ask("load_monitor_session", [&](char* e) { return lib->load(analyzer, key.c_str(), e, ERR_LEN); });
    };
    // The library keys sessions as YYYYMMDD, so the dashes of a YYYY-MM-DD date are dropped.
    std::string day_key = replace_all(match_date, "-", "");
    ojson session = load(day_key);
    if (json_is_empty_value(session)) {
      // A match may belong to the session of the day before, so that day is tried next; the key
      // shown in the text follows whichever session was found.
      auto before = add_days(utf8_substr(match_date, 0, 10), -1);
      if (!before) throw std::runtime_error("日期无效：" + match_date);
      std::string prev_key = replace_all(*before, "-", "");
      session = load(prev_key);
      if (!json_is_empty_value(session)) day_key = prev_key;
    }
    if (json_is_empty_value(session)) return "未找到 " + match_date + " 附近的监控会话";

    ojson all = session.is_object() && session.contains("full_snapshots") && session["full_snapshots"].is_object()
                    ? session["full_snapshots"]
                    : ojson::object();
    ojson snaps = all.contains(match_num) ? all[match_num] : ojson(nullptr);
    if (json_is_empty_value(snaps)) {
      // When the number is not a key as given, the first key that ends with it, or that it ends
      // with, is taken, so a key "X001" and a number "001" still meet.
      for (const auto& [key, value] : all.items()) {
        if (ends_with(key, match_num) || ends_with(match_num, key)) {
          snaps = value;
          break;
        }
      }
    }
    if (json_is_empty_value(snaps) || !snaps.is_array()) return "会话 " + day_key + " 中没有编号 " + match_num;
    const std::string n = std::to_string(snaps.size());

    // Dumped into a named string so the pointer given to the library stays valid through the call.
    std::string snaps_text = snaps.dump();
    ojson features =
        ask("extract_features", [&](char* e) { return lib->extract(analyzer, snaps_text.c_str(), e, ERR_LEN); });
    if (json_is_empty_value(features)) return "会话 " + day_key + " 有 " + n + " 档快照，但特征不足";

    ojson hints;
    // A failing hints call only drops the hints part of the text; the snapshot summary is still
    // returned.
    try {
      std::string features_text = features.dump();
      hints = ask("get_active_rule_hints",
                  [&](char* e) { return lib->hints(analyzer, features_text.c_str(), e, ERR_LEN); });
    } catch (const std::exception&) {
      hints = nullptr;  // hints are optional
    }

    std::string out = "监控会话 " + day_key + "，快照 " + n + " 档\n" + odds_line("初盘", snaps.front()) + "\n" +
                      odds_line("末档", snaps.back());
    if (hints.is_array() && !hints.empty()) {
      out += "\n规律提示：";
      for (size_t i = 0; i < hints.size() && i < 8; ++i) out += "\n  · " + json_text(hints[i]);
    } else {
      out += "\n本场未触发已入库规律提示";
    }
    return out;
  } catch (const std::exception& e) {
    return std::string("读取监控失败：") + e.what();
  }
}

}  // namespace corvane
