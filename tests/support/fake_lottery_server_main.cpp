// The fake lottery server for manual runs: prints its address and serves until
// standard input closes or a line is entered. `--shifted-day` serves the
// fixture day moved into the last three days, with finished results for it
// (the whole after-the-matches loop can then run against it). `--year` serves
// about 5,000 finished matches of the last year, for a backfill.
#include <cstring>
#include <iostream>
#include <string>

#include "support/day_fixture.h"
#include "support/fake_lottery_server.h"

int main(int argc, char** argv) {
  bool shifted_day = argc > 1 && std::strcmp(argv[1], "--shifted-day") == 0;
  bool year = argc > 1 && std::strcmp(argv[1], "--year") == 0;
  if (argc > 2 || (argc > 1 && !shifted_day && !year)) {
    std::cerr << "用法: fake-lottery-server [--shifted-day | --year]\n";
    return 2;
  }
  corvane::FakeLotteryServer server{!shifted_day && !year};
  if (year) server.set_results(corvane::FakeLotteryServer::year_of_results());
  if (shifted_day) {
    corvane::serve_shifted_day(server);
    corvane::add_day_results(server, corvane::DAY_SCORES);
  }
  std::cout << "fake lottery server on " << server.base_url() << "\n"
            << "  CORVANE_API_HOST=" << server.base_url() << " CORVANE_SITE_HOST=" << server.base_url() << "\n"
            << "press Enter to stop" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  std::cout << server.request_count() << " requests served" << std::endl;
  return 0;
}
