#pragma once
// A results-database update killed inside its transaction, for real: a child
// process writes more rows than its page cache holds (so pages reach the
// database file) and dies by SIGKILL before COMMIT, leaving a hot journal.
#include <csignal>
#include <filesystem>
#include <string>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {

// True when the child died as planned and left its journal behind.
inline bool kill_inside_a_write(const std::filesystem::path& db) {
  pid_t pid = ::fork();
  if (pid == 0) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_exec(h, "PRAGMA cache_size=2; BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    for (int i = 0; i < 400; ++i) {
      std::string sql = "INSERT INTO matches VALUES (" + std::to_string(900000 + i) +
                        ", '2026-03-06', 'x', 'x', 'h', 'a', NULL, '1:0', NULL, 1, '{}', hex(randomblob(500)))";
      sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr);
    }
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::filesystem::path journal = db;
  journal += "-journal";
  std::error_code ec;
  return WIFSIGNALED(status) && std::filesystem::file_size(journal, ec) > 0 && !ec;
}

}  // namespace corvane
