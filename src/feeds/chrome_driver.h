#pragma once
// A small W3C WebDriver client for the system's chromedriver: starts the driver on
// a loopback port, opens one headless Chromium session and ends both when dropped.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/json_fwd.h"

namespace corvane {

// The first of the names that is an executable file: a path as given, a bare name
// looked up on PATH. "" when none is found.
std::string find_program(std::initializer_list<std::string> names);

class ChromeDriverSession {
 public:
  // Throws std::runtime_error with the reason when the driver or the browser does not start.
  ChromeDriverSession(const std::string& chromedriver, const std::string& chromium, std::vector<std::string> args,
                      std::chrono::milliseconds start_timeout = std::chrono::seconds(20));
  ~ChromeDriverSession();
  ChromeDriverSession(const ChromeDriverSession&) = delete;
  ChromeDriverSession& operator=(const ChromeDriverSession&) = delete;

  void navigate(const std::string& url);
  // Some element matches the CSS selector now.
  bool has_element(const std::string& css_selector);
  // Runs a synchronous script with the arguments; its return value.
  ojson execute(const std::string& script, const ojson& args);

 private:
  struct Reply;
  // One request; never throws: a driver that does not answer gives status 0 and the reason.
  Reply exchange(const std::string& method, const std::string& path, const ojson& body,
                 std::chrono::milliseconds timeout) const;
  // The answer of a request that must succeed; throws std::runtime_error with the reason.
  ojson command(const std::string& method, const std::string& path, const ojson& body,
                std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  void stop();

  pid_t driver_pid_ = -1;
  int port_ = 0;
  std::string session_id_;
  std::filesystem::path profile_dir_;
};

}  // namespace corvane
