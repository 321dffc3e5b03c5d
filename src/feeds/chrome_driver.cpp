/*
 * Runs a chromedriver process on a free loopback port and drives one browser session through
 * WebDriver JSON over HTTP. The constructor spawns the driver, polls /status until it is ready,
 * creates a session with a private temporary profile folder, and sets the timeouts. stop() undoes
 * these steps, and both a failed constructor and the destructor run it. exchange() is the single
 * HTTP round trip. command() turns any answer other than 200 into an exception, while
 * has_element() reads the status itself to tell a missing element from a failure.
 */
#include "feeds/chrome_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "base/http_client.h"
#include "base/loopback_port.h"
#include "base/text.h"

extern char** environ;

namespace corvane {

namespace {

bool is_executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Prefers the W3C error object, giving "error" plus the first line of "message"; otherwise the
// first 300 bytes of the raw answer.
std::string driver_error(const ojson& answer) {
  if (answer.is_object() && answer.contains("value") && answer["value"].is_object()) {
    const ojson& v = answer["value"];
    std::string text = json_str(v, "error");
    std::string message = json_str(v, "message");
    if (!message.empty()) text += (text.empty() ? "" : ": ") + message.substr(0, message.find('\n'));
    if (!text.empty()) return text;
  }
  return answer.dump().substr(0, 300);
}

}  // namespace

std::string find_program(std::initializer_list<std::string> names) {
  for (const auto& name : names) {
    if (name.empty()) continue;
    // A name containing a slash is taken as a path and is not searched for.
    if (name.find('/') != std::string::npos) {
      if (is_executable(name)) return name;
      continue;
    }
    const char* path = std::getenv("PATH");
    // Without PATH, /usr/bin and /bin are searched.
    for (const auto& dir : split(path ? path : "/usr/bin:/bin", ":")) {
      if (dir.empty()) continue;
      auto candidate = std::filesystem::path(dir) / name;
      if (is_executable(candidate)) return candidate.string();
    }
  }
  // Empty when no name is found.
  return "";
}

struct ChromeDriverSession::Reply {
  long status = 0;    // HTTP status; 0 when the driver did not answer
  ojson answer;       // the body as JSON, null when it was none
  std::string error;  // why the driver did not answer
};

ChromeDriverSession::ChromeDriverSession(const std::string& chromedriver, const std::string& chromium,
                                         std::vector<std::string> args, std::chrono::milliseconds start_timeout) {
  port_ = free_loopback_port();
  if (port_ == 0) throw std::runtime_error("无法为 chromedriver 分配端口");

  std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-chrome-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; each session gets its own browser profile there, which
  // stop() removes.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("无法创建浏览器临时目录");
  profile_dir_ = tmpl;
  args.push_back("--user-data-dir=" + profile_dir_.string());

  std::string port_arg = "--port=" + std::to_string(port_);
  std::vector<char*> argv = {const_cast<char*>(chromedriver.c_str()), port_arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The driver's output goes to /dev/null so it never mixes with the program's own.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&driver_pid_, chromedriver.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // stop() here removes the profile folder made above.
  if (rc != 0) {
    driver_pid_ = -1;
    stop();
    throw std::runtime_error("无法启动 chromedriver: " + chromedriver);
  }

  try {
    auto until = std::chrono::steady_clock::now() + start_timeout;
    while (true) {
      // Each probe waits at most two seconds; a driver not yet listening gives status 0, and the
      // loop tries again.
      Reply reply = exchange("GET", "/status", nullptr, std::chrono::seconds(2));
      const ojson& answer = reply.answer;
      if (reply.status == 200 && answer.is_object() && answer.contains("value") && answer["value"].is_object() &&
          answer["value"].value("ready", false))
        break;
      int wstatus = 0;
      // A driver that has already exited is reported at once, not after the timeout; clearing the
      // pid keeps stop() from signalling it.
      if (::waitpid(driver_pid_, &wstatus, WNOHANG) == driver_pid_) {
        driver_pid_ = -1;
        throw std::runtime_error("chromedriver 启动后退出");
      }
      if (std::chrono::steady_clock::now() >= until) throw std::runtime_error("chromedriver 未就绪");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    ojson chrome_options = ojson::object();
    chrome_options["binary"] = chromium;
    chrome_options["args"] = args;
    ojson always = ojson::object();
    always["browserName"] = "chrome";
    always["goog:chromeOptions"] = chrome_options;
    ojson body = ojson::object();
    body["capabilities"] = {{"alwaysMatch", always}};
    // The session request gets sixty seconds because the browser starts within it.
    Reply reply = exchange("POST", "/session", body, std::chrono::seconds(60));
    ojson& answer = reply.answer;
    if (reply.status != 200 || !answer["value"].is_object() || !answer["value"].contains("sessionId"))
      throw std::runtime_error("无法启动浏览器: " + driver_error(answer));
    session_id_ = answer["value"]["sessionId"].get<std::string>();
    // Page-load and script limits of thirty seconds, given in milliseconds.
    ojson timeouts = {{"pageLoad", 30000}, {"script", 30000}};
    command("POST", "/session/" + session_id_ + "/timeouts", timeouts);
  } catch (...) {
    // Any failure after the spawn stops the driver and removes the profile before the exception
    // goes on.
    stop();
    throw;
  }
}

ChromeDriverSession::~ChromeDriverSession() { stop(); }

// Each step clears its field, so a second call does nothing.
void ChromeDriverSession::stop() {
  if (!session_id_.empty()) {
    try {
      // A failure to end the session is ignored, since the driver is stopped next in any case.
      command("DELETE", "/session/" + session_id_, nullptr, std::chrono::seconds(15));
    } catch (...) {
    }
    session_id_.clear();
  }
  if (driver_pid_ > 0) {
    ::kill(driver_pid_, SIGTERM);
    int wstatus = 0;
    bool ended = false;
    // Up to 50 checks 100 ms apart, about five seconds after SIGTERM before SIGKILL.
    for (int i = 0; i < 50 && !ended; ++i) {
      ended = ::waitpid(driver_pid_, &wstatus, WNOHANG) == driver_pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      ::kill(driver_pid_, SIGKILL);
      ::waitpid(driver_pid_, &wstatus, 0);
    }
    driver_pid_ = -1;
  }
  if (!profile_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(profile_dir_, ec);
    profile_dir_.clear();
  }
}

ChromeDriverSession::Reply ChromeDriverSession::exchange(const std::string& method, const std::string& path,
                                                         const ojson& body, std::chrono::milliseconds timeout) const {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
  request.timeout = timeout;
  // Methods other than GET send a body, "{}" when none is given.
  HttpResponse response =
      method == "GET" ? http_get(request) : http_send(method, request, body.is_null() ? "{}" : body.dump());
  // Status 0 marks no HTTP answer; a body that is not JSON becomes null.
  if (!response.answered()) return Reply{0, nullptr, response.error};
  return Reply{response.status, response.json().value_or(ojson()), ""};
}

ojson ChromeDriverSession::command(const std::string& method, const std::string& path, const ojson& body,
                                   std::chrono::milliseconds timeout) const {
  Reply reply = exchange(method, path, body, timeout);
  if (reply.status == 0) throw std::runtime_error("chromedriver 无响应: " + reply.error);
  if (reply.status != 200) throw std::runtime_error(driver_error(reply.answer));
  return reply.answer;
}

void ChromeDriverSession::navigate(const std::string& url) {
  command("POST", "/session/" + session_id_ + "/url", {{"url", url}});
}

bool ChromeDriverSession::has_element(const std::string& css_selector) {
  ojson body = {{"using", "css selector"}, {"value", css_selector}};
  Reply reply = exchange("POST", "/session/" + session_id_ + "/element", body, std::chrono::seconds(30));
  if (reply.status == 200) return true;
  // A 404 whose error starts with "no such element" means absent. Any other failure, including no
  // answer, throws.
  if (reply.status == 404 && driver_error(reply.answer).rfind("no such element", 0) == 0) return false;
  throw std::runtime_error("查找页面元素失败: " + driver_error(reply.answer));
}

ojson ChromeDriverSession::execute(const std::string& script, const ojson& args) {
  ojson body = {{"script", script}, {"args", args}};
  ojson answer = command("POST", "/session/" + session_id_ + "/execute/sync", body);
  // The script's return value lies under "value"; null when that is missing.
  return answer.is_object() && answer.contains("value") ? answer["value"] : ojson();
}

}  // namespace corvane
