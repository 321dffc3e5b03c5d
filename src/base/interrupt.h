#pragma once
// Ctrl-C ends a command at once with "已中断" on standard error and status 130,
// except inside a file write, which is let finish first. Every writer replaces
// its file atomically and SQLite keeps its journal, so no file is left half done.
namespace corvane {

inline constexpr int INTERRUPTED_STATUS = 130;

// Installs the SIGINT handler (unless the signal is ignored, as for a
// background job). Call once, before the work starts.
void exit_on_interrupt();

// While an object of this class lives, an interrupt waits; the last one to go
// ends the process if an interrupt came meanwhile. Cheap; any thread.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
};

}  // namespace corvane
