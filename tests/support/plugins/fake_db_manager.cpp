// A stand-in for the outside archive component: writes what it is given to
// ROOT/data/matches/archive.json. FAKE_DB_MANAGER_FAIL=config|open|save|close
// makes that call fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "feeds/db_manager_plugin.h"

namespace {

// Global so that the pointer returned by the config call stays valid after it returns, until the
// next config call overwrites it.
std::string config_text;

// True only when FAKE_DB_MANAGER_FAIL names exactly this call; the message is then written into
// err, cut to err_len by snprintf.
bool fails(const char* call, char* err, size_t err_len) {
  const char* v = std::getenv("FAKE_DB_MANAGER_FAIL");
  if (!v || std::strcmp(v, call) != 0) return false;
  std::snprintf(err, err_len, "fake %s failure", call);
  return true;
}

struct Manager {
  std::string out;
};

}  // namespace

extern "C" const char* corvane_db_load_config(char* err, size_t err_len) {
  if (fails("config", err, err_len)) return nullptr;
  const char* root = std::getenv("CORVANE_ROOT");
  config_text = std::string(root ? root : ".") + "/data/matches/archive.json";
  return config_text.c_str();
}

extern "C" void* corvane_db_open(const char* config_json, char* err, size_t err_len) {
  if (fails("open", err, err_len)) return nullptr;
  // The config text is taken as the output file path.
  return new Manager{config_json};
}

extern "C" int corvane_db_save_matches(void* manager, const char* matches_json, const char* play_type, char* err,
                                       size_t err_len) {
  if (fails("save", err, err_len)) return 1;
  const std::string& out = static_cast<Manager*>(manager)->out;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path());
  // Opened without append, so each save replaces the archive with the latest call's matches.
  std::ofstream f(out, std::ios::binary);
  f << "{\"play_type\": \"" << play_type << "\", \"matches\": " << matches_json << "}";
  return f ? 0 : 1;
}

extern "C" int corvane_db_close(void* manager, char* err, size_t err_len) {
  // Freed before the failure check, so a failing close still releases the manager.
  delete static_cast<Manager*>(manager);
  return fails("close", err, err_len) ? 1 : 0;
}
