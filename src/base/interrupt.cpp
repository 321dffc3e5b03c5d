/*
 * A SIGINT handler and a shared hold count work together: the handler marks an interrupt pending
 * and exits at once when no hold lives; otherwise the last hold to end exits. g_finishing lets
 * only the first caller write the message and exit.
 */
#include "base/interrupt.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace corvane {

namespace {

std::atomic<int> g_holds{0};
std::atomic<bool> g_pending{false};
std::atomic<bool> g_finishing{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

// Async-signal-safe: write and _exit only.
void finish() {
  if (g_finishing.exchange(true)) return;
  static const char message[] = "\n已中断\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  ::_exit(INTERRUPTED_STATUS);
}

extern "C" void on_interrupt(int) {
  // Pending first: a hold ending right now then sees it.
  g_pending.store(true);
  if (g_holds.load() == 0) finish();
}

}  // namespace

void exit_on_interrupt() {
  struct sigaction old {};
  // A SIGINT already ignored, as for a background job, stays ignored.
  if (::sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets system calls interrupted during a hold resume instead of failing.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
}

InterruptHold::InterruptHold() { g_holds.fetch_add(1); }

InterruptHold::~InterruptHold() {
  if (g_holds.fetch_sub(1) == 1 && g_pending.load()) finish();
}

}  // namespace corvane
