/*
 * Reads and writes the files the program and its user name, and turns errno values into Chinese
 * reasons. write_file_atomic writes a temporary beside the target, named from the path, the pid
 * and a random number, syncs it and renames it over the target. Before that it sweeps away
 * temporaries that killed writes of the same path left. open_input_file checks the fstat mode
 * before handing the descriptor to an InputFile, which closes it when destroyed or moved over.
 * write_user_file and user_file_target share follow_links, so both resolve symbolic links hop by
 * hop to the same final file.
 */
#include "base/plain_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/interrupt.h"

namespace corvane {

namespace fs = std::filesystem;

// Common errno values get a fixed text; any other value falls back to std::strerror.
std::string io_error_text(int err) {
  switch (err) {
    case EFBIG:
      return "超出文件大小限制";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "文件系统只读";
    case ENOENT:
      return "不存在";
    case EISDIR:
      return "是文件夹";
    case ENOTDIR:
      return "路径中有一段不是文件夹";
    case ELOOP:
      return "符号链接层数过多";
    case ENAMETOOLONG:
      return "路径过长";
    case EIO:
      return "输入输出错误";
    case EBADF:
      return "没有打开";
    case EPIPE:
      return "管道已关闭";
    default:
      return std::strerror(err);
  }
}

namespace {

// Shared by open_input_file and not_replaced, so a refused input and a refused output are phrased
// alike.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "是文件夹";
  if (S_ISFIFO(mode)) return "是管道（FIFO），不是普通文件";
  if (S_ISSOCK(mode)) return "是套接字，不是普通文件";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "是设备，不是普通文件";
  return "不是普通文件";
}

// Loops because write may take fewer bytes than asked. EINTR is retried, and a return of 0, which
// would otherwise loop for ever, is reported as EIO.
void write_all(int fd, std::string_view content, const std::string& what) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("无法写入" + what + "（" + io_error_text(n < 0 ? errno : EIO) + "）");
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

namespace {

// A temporary of a write of `path`: "<name>.tmp-<pid>-<n>"; its pid, or 0 for any other name.
long temporary_pid(const std::string& entry, const std::string& prefix) {
  // Only names that begin with the prefix and have more after it. For example, prefix
  // "a.json.tmp-" and entry "a.json.tmp-4312-77" leave "4312-77", giving pid 4312.
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string_view rest = std::string_view(entry).substr(prefix.size());
  auto dash = rest.find('-');
  auto all_digits = [](std::string_view d) {
    // At most nine digits keeps std::stol in range; "a.json.tmp--5" and "a.json.tmp-12-x" give 0.
    return !d.empty() && d.size() <= 9 && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1)))
    return 0;
  return std::stol(std::string(rest.substr(0, dash)));
}

// Signal 0 only tests whether the pid exists. EPERM means it exists under another user, so it
// counts as alive; errno is read only when kill failed.
bool process_alive(long pid) { return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Temporaries that a killed write of `path` left behind. One whose process is
// gone is removed at once; one whose pid is alive (a write in progress, or the
// pid reused) only when untouched for STALE_TEMPORARY_AGE. Other files are never touched.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::hours(1);

void remove_stale_temporaries(const fs::path& path) {
  // Temporaries are made beside the target, so only its folder is scanned; a bare file name means
  // the current folder.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = path.filename().string() + ".tmp-";
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  // A folder that cannot be read or stepped through ends the sweep quietly; clearing leftovers
  // never fails the write.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = temporary_pid(it->path().filename().string(), prefix);
    if (pid <= 0) continue;
    std::error_code fe;
    // Anything but a regular file with a temporary's name is left alone.
    if (!it->is_regular_file(fe)) continue;
    bool stale = !process_alive(pid);
    if (!stale) {
      auto when = it->last_write_time(fe);
      // When the modification time cannot be read, the file is kept.
      stale = !fe && now - when > STALE_TEMPORARY_AGE;
    }
    if (stale) fs::remove(it->path(), fe);
  }
}

}  // namespace

void write_file_atomic(const fs::path& path, std::string_view content, unsigned mode) {
  InterruptHold hold;  // Ctrl-C waits until the file is in place and no temporary is left
  fs::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);
  remove_stale_temporaries(path);
  std::random_device rd;
  fs::path tmp = path;
  // For example "data.json.tmp-4312-58127". This is the form temporary_pid recognises, so a later
  // write can clean it up.
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
  // O_TRUNC empties a leftover of the same name; the umask narrows the mode.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) throw std::runtime_error("无法写入文件: " + path.string() + "（" + io_error_text(errno) + "）");
  const char* p = content.data();
  size_t left = content.size();
  int err = 0;
  // Like write_all, but the error is kept in err rather than thrown, so the temporary can be
  // removed first.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data is flushed to disk before the name is made to point at it.
  if (!err && ::fsync(fd) != 0) err = errno;
  // close can report a late write error; the first error found wins.
  if (::close(fd) != 0 && !err) err = errno;
  // rename swaps the file in one step, so readers see the whole old file or the whole new one.
  if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    // On any failure the temporary is deleted and the old file stays as it was.
    fs::remove(tmp, ec);
    throw std::runtime_error("无法写入文件: " + path.string() + "（" + io_error_text(err) + "）");
  }
}

// Starts from the default members and takes the other's by assignment, which leaves the other
// without a descriptor.
InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other one is taken.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    folder_ = other.folder_;
    problem_ = std::move(other.problem_);
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// EINTR is retried; any other failure returns -1 with errno as read set it.
long InputFile::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

InputFile open_input_file(const fs::path& path) {
  InputFile f;
  // O_NONBLOCK: opening a FIFO without a writer, or some devices, would wait here.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    f.problem_ = io_error_text(errno);
    return f;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    f.problem_ = io_error_text(errno);
    ::close(fd);
    return f;
  }
  // Only regular files pass; is_folder() lets a caller tell a folder apart from the other
  // refusals.
  if (!S_ISREG(st.st_mode)) {
    f.folder_ = S_ISDIR(st.st_mode);
    f.problem_ = kind_of(st.st_mode);
    ::close(fd);
    return f;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // Reads block normally again once the file is known to be regular.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.fd_ = fd;
  // The size as fstat saw it at opening.
  f.size_ = static_cast<std::uintmax_t>(st.st_size);
  return f;
}

namespace {

// Where the symbolic links of `path` lead, followed one by one so that the file
// replaced is the target and the links stay; the end may not exist yet.
struct LinkEnd {
  // The last path reached: the final file when exists is set, else the missing end of the chain.
  fs::path path;
  bool exists = false;
  struct stat st {};
};

LinkEnd follow_links(const fs::path& path) {
  LinkEnd end{path};
  for (int hop = 0;; ++hop) {
    // lstat rather than stat, so each link is seen and followed here instead of by the kernel.
    if (::lstat(end.path.c_str(), &end.st) != 0) {
      if (errno == ENOENT) return end;  // a new file
      throw std::runtime_error("无法写入文件: " + path.string() + "（" + io_error_text(errno) + "）");
    }
    if (!S_ISLNK(end.st.st_mode)) {
      end.exists = true;
      return end;
    }
    // Forty hops is treated as a loop and reported as ELOOP.
    if (hop >= 40) throw std::runtime_error("无法写入文件: " + path.string() + "（" + io_error_text(ELOOP) + "）");
    std::error_code ec;
    fs::path link = fs::read_symlink(end.path, ec);
    if (ec) throw std::runtime_error("无法写入文件: " + path.string() + "（" + ec.message() + "）");
    // A relative target is taken from the link's own folder: /data/out.csv -> ../x/out.csv gives
    // /data/../x/out.csv.
    end.path = link.is_absolute() ? link : end.path.parent_path() / link;
  }
}

std::runtime_error not_replaced(const fs::path& path, mode_t mode) {
  return std::runtime_error(path.string() + " " + kind_of(mode) + "，不会用新文件替换它；请换一个文件名");
}

}  // namespace

void write_user_file(const fs::path& path, std::string_view content) {
  struct stat out {};
  const bool have_stdout = ::fstat(STDOUT_FILENO, &out) == 0;
  auto is_stdout = [&](const struct stat& st) {
    return have_stdout && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  // Standard output by name, or a path that is its open file (/dev/stdout, /proc/self/fd/1).
  struct stat named {};
  // Device and inode equal to fd 1's, as for /dev/stdout on a terminal or pipe. A regular file is
  // excluded, so a stdout redirected to a file is still replaced atomically below.
  if (path == "-" || (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && is_stdout(named))) {
    if (!have_stdout) throw std::runtime_error("无法写入标准输出（" + io_error_text(EBADF) + "）");
    write_all(STDOUT_FILENO, content, "标准输出");
    return;
  }
  const LinkEnd end = follow_links(path);
  unsigned mode = 0644;
  if (end.exists) {
    if (!S_ISREG(end.st.st_mode)) {
      // A link chain that ends at fd 1's terminal or pipe is also written in place.
      if (is_stdout(end.st)) {
        write_all(STDOUT_FILENO, content, "标准输出");
        return;
      }
      throw not_replaced(path, end.st.st_mode);
    }
    // The new file keeps the old permission bits, e.g. 0600 stays 0600, still less the umask.
    mode = end.st.st_mode & 07777;
  }
  // The link's target is replaced, so the links themselves stay.
  write_file_atomic(end.path, content, mode);
}

// Resolves the path as write_user_file does, but has no standard-output case.
fs::path user_file_target(const fs::path& path) {
  const LinkEnd end = follow_links(path);
  if (end.exists && !S_ISREG(end.st.st_mode)) throw not_replaced(path, end.st.st_mode);
  return end.path;
}

}  // namespace corvane
