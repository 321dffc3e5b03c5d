// The fake lottery server for manual runs: prints its address and serves until
// standard input closes or a line is entered, or with `--no-stdin` until
// SIGTERM / SIGINT (for a script that starts it in the background).
// `--shifted-day` serves the fixture day moved into the last three days, with
// finished results for it (the whole after-the-matches loop can then run
// against it). `--year` serves about 5,000 finished matches of the last year,
// for a backfill.
#include <pthread.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "support/day_fixture.h"
#include "support/fake_lottery_server.h"

int main(int argc, char** argv) {
  bool shifted_day = false, year = false, no_stdin = false, bad = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shifted-day") == 0)
      shifted_day = true;
    else if (std::strcmp(argv[i], "--year") == 0)
      year = true;
    else if (std::strcmp(argv[i], "--no-stdin") == 0)
      no_stdin = true;
    else
      bad = true;
  }
  if (bad || (shifted_day && year)) {
    std::cerr << "用法: fake-lottery-server [--shifted-day | --year] [--no-stdin]\n";
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait below sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  if (no_stdin) pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  corvane::FakeLotteryServer server{!shifted_day && !year};
  if (year) server.set_results(corvane::FakeLotteryServer::year_of_results());
  if (shifted_day) {
    corvane::serve_shifted_day(server);
    corvane::add_day_results(server, corvane::DAY_SCORES);
  }
  std::cout << "fake lottery server on " << server.base_url() << "\n"
            << "  CORVANE_API_HOST=" << server.base_url() << " CORVANE_SITE_HOST=" << server.base_url() << "\n"
            << (no_stdin ? "stop it with SIGTERM (kill PID) or Ctrl-C" : "press Enter to stop") << std::endl;
  if (no_stdin) {
    int sig = 0;
    sigwait(&stop, &sig);
  } else {
    std::string line;
    std::getline(std::cin, line);
  }
  std::cout << server.request_count() << " requests served" << std::endl;
  return 0;
}
