#pragma once
// One writer of the graph file at a time. A writer holds an exclusive lock on
// "<graph file>.lock" from before it loads the graph until it has saved it, so
// a second writer never saves over matches it did not load. The lock file is
// never removed: the kernel releases the lock when its holder ends, however it
// ends, so a killed writer leaves nothing stale behind.
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace corvane {

// The lock stayed taken for the whole wait; what() is the line to show.
class GraphLockTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long a writer waits for the lock: CORVANE_GRAPH_LOCK_WAIT in seconds
// (a number from 0 up, fractions allowed), else 60 s.
std::chrono::milliseconds graph_lock_wait();

std::filesystem::path graph_lock_path(const std::filesystem::path& data_file);

class GraphWriteLock {
 public:
  // Gets the line "a writer is waiting" once, when the lock is found taken.
  using Notice = std::function<void(const std::string& line)>;
  // The notice that writes the line to standard error.
  static void notice_to_stderr(const std::string& line);

  // Takes the lock of `data_file`, waiting up to `wait` while another writer
  // holds it. Throws GraphLockTimeout when the wait runs out, and
  // std::runtime_error when the lock file cannot be made (the folder of the
  // data file is created when missing).
  GraphWriteLock(const std::filesystem::path& data_file, std::chrono::milliseconds wait,
                 const Notice& notice = notice_to_stderr);
  ~GraphWriteLock();
  GraphWriteLock(GraphWriteLock&& other) noexcept;
  GraphWriteLock& operator=(GraphWriteLock&& other) noexcept;
  GraphWriteLock(const GraphWriteLock&) = delete;
  GraphWriteLock& operator=(const GraphWriteLock&) = delete;

  const std::filesystem::path& data_file() const { return data_file_; }

 private:
  std::filesystem::path data_file_;
  int fd_ = -1;
};

}  // namespace corvane
