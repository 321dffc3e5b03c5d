/*
 * Runs test executables in forked children: RunningProcess leaves one running, with stdin and
 * stdout on /dev/null and stderr in a file, until wait reaps it, while run_process_with runs one
 * to the end and captures its stdout and stderr through pipes. Both set the environment and exec
 * through exec_child, whose child exits 127 if execv fails. Statuses are the exit code, or 128
 * plus the signal number when a signal ended the child.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace corvane {

namespace {

// In the forked child: the environment on top of the inherited one (an empty
// value unsets), then the executable; never returns.
[[noreturn]] void exec_child(const std::string& exe, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
  for (const auto& [k, v] : env) {
    if (v.empty())
      ::unsetenv(k.c_str());
    else
      ::setenv(k.c_str(), v.c_str(), 1);
  }
  // argv[0] is the executable path itself, then args, then the null terminator execv needs.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

std::string bin_path(const std::string& name) { return std::string(CORVANE_BIN_DIR) + "/" + name; }

RunningProcess::RunningProcess(const std::string& exe, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, std::string err)
    : err_file(std::move(err)) {
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(fd, 2);
    exec_child(exe, args, env);
  }
}

int RunningProcess::wait() {
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A child killed by SIGKILL (9) reports 137.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  return run_process_with(exe, args, env, ProcessSetup{});
}

ProcessResult run_process_with(const std::string& exe, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, const ProcessSetup& setup) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Stdin on /dev/null makes a child that reads input see end-of-file at once; devnull is closed
    // only when it is not itself one of fds 0 to 2.
    int devnull = ::open("/dev/null", 0);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (devnull > 2) ::close(devnull);
    // Applied after the pipe redirect, so these modes override it: closed makes writes to stdout
    // fail, and file sends them to stdout_file, with exit 126 when it can't be opened.
    if (setup.stdout_mode == ProcessSetup::Stdout::closed) {
      ::close(1);
    } else if (setup.stdout_mode == ProcessSetup::Stdout::file) {
      int fd = ::open(setup.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
      ::close(fd);
    }
    // A negative limit leaves the limit untouched; otherwise writes past it fail or raise SIGXFSZ.
    if (setup.file_size_limit >= 0) {
      rlimit lim{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    exec_child(exe, args, env);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProcessResult r;
  // Both pipes are drained together so a child filling one of them never blocks while the parent
  // waits on the other.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    // A poll error ends reading early; the child is still reaped below.
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count too, so a closed pipe is read once more, returns 0 and is
      // dropped.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace corvane
