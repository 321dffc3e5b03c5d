#include "base/paths.h"

#include <cstdlib>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {
const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}
}  // namespace

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::path(".");
  return exe.parent_path();
}

fs::path root_dir() {
  if (const char* v = env_value("CORVANE_ROOT")) return fs::absolute(v);
  return executable_dir();
}

static fs::path installed_share() { return executable_dir().parent_path() / "share" / "corvane"; }

bool has_resource_dir() {
  if (env_value("CORVANE_RESOURCES")) return true;
  std::error_code ec;
  return fs::is_directory(installed_share(), ec);
}

fs::path resource_dir() {
  if (const char* v = env_value("CORVANE_RESOURCES")) return fs::absolute(v);
  std::error_code ec;
  if (fs::is_directory(installed_share(), ec)) return installed_share();
  return root_dir();
}

fs::path export_dir() { return root_dir() / "exports" / "lambda_reports"; }

}  // namespace corvane
