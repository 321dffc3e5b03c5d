#include "base/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/paths_detail.h"
#include "base/plain_files.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {
const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

fs::path home_dir() {
  if (const char* v = env_value("HOME")) return v;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  // No home at all (a bare service account): still never the install prefix.
  return detail::private_temp_home(fs::temp_directory_path(), ::getuid());
}
}  // namespace

fs::path detail::private_temp_home(const fs::path& tmp, uid_t uid) {
  fs::path dir = tmp / ("corvane-" + std::to_string(uid));
  const std::string advice = "；请设置 HOME、XDG_DATA_HOME 或 CORVANE_ROOT";
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask took away
    return dir;
  }
  if (errno != EEXIST)
    throw std::runtime_error("无法创建私有目录 " + dir.string() + "（" + io_error_text(errno) + "）" + advice);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700)
    return dir;
  throw std::runtime_error(
      "临时目录中的 " + dir.string() +
      " 不是当前用户独有的文件夹（须属于当前用户、权限 0700），为免数据被他人读取或篡改，不使用它" + advice);
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::path(".");
  return exe.parent_path();
}

std::optional<fs::path> install_prefix() {
  // The executable's real place (symlinks resolved): <prefix>/bin, and the file
  // only an install makes in <prefix>/share/corvane. A build folder has neither.
  fs::path bin = executable_dir();
  if (bin.filename() != "bin") return std::nullopt;
  fs::path prefix = bin.parent_path();
  std::error_code ec;
  if (!fs::is_regular_file(prefix / "share" / "corvane" / INSTALL_MARKER, ec)) return std::nullopt;
  return prefix;
}

namespace {
// A program in a bin folder whose shared files are gone (`rm -rf ~/.local/share/corvane`
// under a ~/.local install) or that was copied there by hand still keeps its data
// with the user; only a build tree named bin keeps the folder of the executable.
bool in_foreign_bin(const fs::path& dir) {
  std::error_code ec;
  return dir.filename() == "bin" && !fs::exists(dir / "CMakeCache.txt", ec);
}
}  // namespace

fs::path user_data_dir() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const char* xdg = env_value("XDG_DATA_HOME");
  fs::path base = (xdg && fs::path(xdg).is_absolute()) ? fs::path(xdg) : home_dir() / ".local" / "share";
  return base / "corvane";
}

fs::path root_dir() {
  if (const char* v = env_value("CORVANE_ROOT")) {
    // A folder the user names must be there: making it would hide a typing error.
    fs::path dir = fs::absolute(v);
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
      throw std::runtime_error("环境变量 CORVANE_ROOT 指定的程序目录不存在或不是文件夹：" + dir.string() +
                               "（请先创建该目录，或改正 CORVANE_ROOT）");
    return dir;
  }
  if (!install_prefix() && !in_foreign_bin(executable_dir())) return executable_dir();
  // An installed program never writes under its prefix: its files live with the user.
  fs::path dir = user_data_dir();
  std::error_code ec;
  if (!fs::is_directory(dir, ec) && fs::create_directories(dir, ec))
    fs::permissions(dir, fs::perms::owner_all, ec);  // private, as the XDG rules ask of new folders
  return dir;
}

bool has_resource_dir() { return env_value("CORVANE_RESOURCES") || install_prefix(); }

fs::path resource_dir() {
  if (const char* v = env_value("CORVANE_RESOURCES")) return fs::absolute(v);
  if (auto prefix = install_prefix()) return *prefix / "share" / "corvane";
  return root_dir();
}

fs::path export_dir() { return root_dir() / "exports" / "lambda_reports"; }

}  // namespace corvane
