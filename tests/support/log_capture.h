#pragma once
// Collects the lines one named logger writes while the object lives (message text only).
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace corvane {

class LogCapture {
 public:
  explicit LogCapture(const std::string& logger_name);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // "LEVEL message" per line, levels as spdlog names them (info, warning, error, debug).
  std::vector<std::string> lines() const;
  bool contains(const std::string& text) const;  // some line contains text
  size_t count(const std::string& text) const;   // lines containing text

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace corvane
