// The fake lottery server for manual runs: prints its address and serves until
// standard input closes or a line is entered.
#include <iostream>
#include <string>

#include "support/fake_lottery_server.h"

int main() {
  corvane::FakeLotteryServer server;
  std::cout << "fake lottery server on " << server.base_url() << "\n"
            << "  CORVANE_API_HOST=" << server.base_url() << " CORVANE_SITE_HOST=" << server.base_url() << "\n"
            << "press Enter to stop" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  std::cout << server.request_count() << " requests served" << std::endl;
  return 0;
}
