#pragma once
// Runs a real executable of the project and collects what it printed.
#include <map>
#include <string>
#include <vector>

namespace corvane {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs `exe` with `args`; `env` entries are set on top of the current environment
// (an empty value unsets the variable). Standard input is empty.
ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {});

// How the child's standard output is set up, and limits it runs under.
struct ProcessSetup {
  enum class Stdout { pipe, closed, file };
  Stdout stdout_mode = Stdout::pipe;
  std::string stdout_file;    // Stdout::file: opened for writing (e.g. /dev/full)
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (ulimit -f); -1: inherited
};

// run_process with that setup; `out` is empty unless standard output is the pipe.
ProcessResult run_process_with(const std::string& exe, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, const ProcessSetup& setup);

// An executable started in the background: standard input and output on
// /dev/null, standard error into `err_file`. For tests that signal it midway.
struct RunningProcess {
  int pid = -1;
  std::string err_file;

  RunningProcess(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, std::string err_file);
  // Exit status, or 128 + signal.
  int wait();
};

// Path of a project executable in the build folder.
std::string bin_path(const std::string& name);

}  // namespace corvane
