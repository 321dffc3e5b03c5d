/*
 * Lets only one writer of the graph file work at a time, through an advisory exclusive flock on a
 * sibling ".lock" file. The constructor creates the folder and lock file as needed, then tries a
 * non-blocking lock every 50 ms until it succeeds or the wait runs out, sending the notice at most
 * once while it waits. The object owns the descriptor: destruction or move assignment closes it,
 * which releases the lock, and moves hand it over. graph_lock_wait supplies the usual wait from
 * the environment.
 */
#include "graph/graph_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "base/numbers.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds DEFAULT_WAIT{60000};
constexpr std::chrono::milliseconds POLL{50};

std::string seconds_text(std::chrono::milliseconds wait) { return format_general(wait.count() / 1000.0); }

}  // namespace

std::chrono::milliseconds graph_lock_wait() {
  const char* raw = std::getenv("CORVANE_GRAPH_LOCK_WAIT");
  if (raw == nullptr || *raw == '\0') return DEFAULT_WAIT;
  std::optional<double> seconds = parse_number(raw);
  // A day at most: anything longer is a typo, and the wait must stay bounded.
  if (!seconds || *seconds < 0 || *seconds > 86400) return DEFAULT_WAIT;
  // Rounds to the nearest millisecond: 1.0006 s gives 1000.6 + 0.5 = 1001.1, kept as 1001 ms.
  return std::chrono::milliseconds(static_cast<long long>(*seconds * 1000 + 0.5));
}

// Appends to the full file name rather than replacing its extension: "graph.json" gives
// "graph.json.lock".
fs::path graph_lock_path(const fs::path& data_file) {
  fs::path lock = data_file;
  lock += ".lock";
  return lock;
}

void GraphWriteLock::notice_to_stderr(const std::string& line) { std::cerr << line << std::endl; }

GraphWriteLock::GraphWriteLock(const fs::path& data_file, std::chrono::milliseconds wait, const Notice& notice)
    : data_file_(data_file) {
  const fs::path lock = graph_lock_path(data_file);
  std::error_code ec;
  // An error creating the folder is not raised here; the open below then fails and reports the
  // path.
  if (lock.has_parent_path()) fs::create_directories(lock.parent_path(), ec);
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error(fmt::format("无法打开图库写入锁 {}：{}", lock.string(), std::strerror(errno)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  while (true) {
    // LOCK_NB makes the call return at once; EINTR is retried straight away and EWOULDBLOCK means
    // another holder, anything else is fatal.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd_);
      fd_ = -1;
      throw std::runtime_error(fmt::format("无法锁定图库写入锁 {}：{}", lock.string(), std::strerror(err)));
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    if (!told && notice) {
      notice(fmt::format("图库文件正由另一个程序写入，等它写完（最多等 {} 秒）：{}", seconds_text(wait),
                         data_file.string()));
      told = true;
    }
    // Sleeps the poll interval, or only the time left, so the last try falls on the deadline. With
    // a zero wait the first failed try breaks out with no notice.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(POLL, deadline - now));
  }
  ::close(fd_);
  fd_ = -1;
  throw GraphLockTimeout(fmt::format("等了 {} 秒，图库文件仍被另一个程序占用；本次没有改动图库，请稍后再试：{}",
                                     seconds_text(wait), data_file.string()));
}

GraphWriteLock::~GraphWriteLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

GraphWriteLock::GraphWriteLock(GraphWriteLock&& other) noexcept
    : data_file_(std::move(other.data_file_)), fd_(other.fd_) {
  other.fd_ = -1;
}

// Closes any descriptor this object held, releasing its own lock, before taking the other's; the
// moved-from object is left at -1 so its destructor closes nothing.
GraphWriteLock& GraphWriteLock::operator=(GraphWriteLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    data_file_ = std::move(other.data_file_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace corvane
