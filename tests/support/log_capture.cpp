/*
 * Adds a ring-buffer sink to the named logger for the object's lifetime and removes that same sink
 * in the destructor; lines, contains and count all read this buffer, so only the newest 2000 lines
 * are searched.
 */
#include "support/log_capture.h"

#include <algorithm>

#include "base/logging.h"

namespace corvane {

LogCapture::LogCapture(const std::string& logger_name)
    : logger_(get_logger(logger_name)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(2000)) {
  // The level name then the message, which is the exact text the line searches match.
  sink_->set_pattern("%l %v");
  sink_->set_level(spdlog::level::trace);
  logger_->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& sinks = logger_->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::lines() const { return sink_->last_formatted(); }

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

size_t LogCapture::count(const std::string& text) const {
  auto all = lines();
  return std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace corvane
