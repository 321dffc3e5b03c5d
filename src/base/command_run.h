#pragma once
// What every command does around its work, so that limits and broken streams
// are said instead of died of or passed over.
namespace corvane {

// Before the work: a file-size limit (ulimit -f) makes a write fail with EFBIG,
// which the writer reports, instead of killing the process by SIGXFSZ; a closed
// standard input, output or error is held by a descriptor that cannot be
// written, so no file the command opens takes its number and receives its text.
void prepare_command_process();

// After the work: flushes standard output and returns `status`, or 1 with
// "无法写入标准输出（…）" on standard error when anything written there was lost
// (closed, a full disk, /dev/full).
int finish_standard_output(int status);

// prepare_command_process(), `body`, finish_standard_output(): the whole life of a command.
int run_command(int argc, char** argv, int (*body)(int, char**));

}  // namespace corvane
