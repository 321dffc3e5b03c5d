// A stand-in for the outside odds-monitoring component. Sessions are read from
// ROOT/data/monitor/session_YYYYMMDD.json; features are {"count": n} for two or
// more snapshots; the hints are the session's "hints" list.
// FAKE_MONITOR_FAIL=new|load|hints makes that call fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "history/monitor_plugin.h"

namespace {

using json = nlohmann::ordered_json;

// One per handle; buffer backs every string returned, so each returned pointer is valid only until
// the next call on the same handle.
struct Analyzer {
  std::string buffer;
  json hints = json::array();
};

// True only when FAKE_MONITOR_FAIL names exactly this call, with the message written into err.
bool fails(const char* call, char* err, size_t err_len) {
  const char* v = std::getenv("FAKE_MONITOR_FAIL");
  if (!v || std::strcmp(v, call) != 0) return false;
  std::snprintf(err, err_len, "fake %s failure", call);
  return true;
}

}  // namespace

extern "C" void* corvane_monitor_new(char* err, size_t err_len) {
  if (fails("new", err, err_len)) return nullptr;
  return new Analyzer;
}

extern "C" const char* corvane_monitor_load_session(void* analyzer, const char* day_key, char* err, size_t err_len) {
  if (fails("load", err, err_len)) return nullptr;
  auto* a = static_cast<Analyzer*>(analyzer);
  const char* root = std::getenv("CORVANE_ROOT");
  std::ifstream in(std::string(root ? root : ".") + "/data/monitor/session_" + day_key + ".json");
  // A missing session file gives null without writing anything into err.
  if (!in) return nullptr;
  std::stringstream ss;
  ss << in.rdbuf();
  json session = json::parse(ss.str());
  // Kept for later rule_hints calls; a session without a hints key leaves an empty array.
  a->hints = session.value("hints", json::array());
  a->buffer = session.dump();
  return a->buffer.c_str();
}

extern "C" const char* corvane_monitor_extract_features(void* analyzer, const char* snapshots_json, char*, size_t) {
  auto* a = static_cast<Analyzer*>(analyzer);
  json snaps = json::parse(snapshots_json);
  // Fewer than two snapshots give null; three snapshots give {"count":3}.
  if (snaps.size() < 2) return nullptr;
  a->buffer = json{{"count", snaps.size()}}.dump();
  return a->buffer.c_str();
}

extern "C" const char* corvane_monitor_rule_hints(void* analyzer, const char*, char* err, size_t err_len) {
  if (fails("hints", err, err_len)) return nullptr;
  auto* a = static_cast<Analyzer*>(analyzer);
  // Ignores its second argument and returns the hints of the last loaded session, or [] when none
  // was loaded.
  a->buffer = a->hints.dump();
  return a->buffer.c_str();
}

extern "C" void corvane_monitor_free(void* analyzer) { delete static_cast<Analyzer*>(analyzer); }
