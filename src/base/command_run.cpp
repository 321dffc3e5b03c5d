#include "base/command_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/plain_files.h"

namespace corvane {

namespace {

bool stdout_closed = false;  // at the start

}  // namespace

void prepare_command_process() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only: a write to it fails (EBADF) and is noticed at the end.
    int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
    if (fd == STDOUT_FILENO) stdout_closed = true;
  }
}

int finish_standard_output(int status) {
  std::cout.flush();
  errno = 0;
  const bool flush_failed = std::fflush(stdout) != 0;
  // The reason is known when this flush failed; an earlier failed write left only its mark.
  const int err = stdout_closed ? EBADF : flush_failed ? errno : 0;
  if (!flush_failed && !std::ferror(stdout) && !std::cout.fail()) return status;
  std::cerr << "无法写入标准输出" << (err ? "（" + io_error_text(err) + "）" : std::string()) << "，输出不完整"
            << std::endl;
  return status == 0 ? 1 : status;
}

int run_command(int argc, char** argv, int (*body)(int, char**)) {
  prepare_command_process();
  return finish_standard_output(body(argc, argv));
}

}  // namespace corvane
