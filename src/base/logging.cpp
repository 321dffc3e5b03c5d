/*
 * Sets up one process-wide spdlog configuration: a shared list of sinks holding standard error
 * and, when the log folder can be made, a size-rotated file, used by every logger made afterwards
 * at the same level. The globals under g_mutex hold the sinks, the level and the initialized flag;
 * setup_logging fills them once, and get_logger calls it first, then finds or registers the named
 * logger. RotatingFileSink writes and flushes each formatted line, shifting copies before a line
 * would push the file past its byte limit.
 */
#include "base/logging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "base/paths.h"

namespace corvane {

namespace {

std::mutex g_mutex;
bool g_initialized = false;
std::vector<spdlog::sink_ptr> g_sinks;
spdlog::level::level_enum g_level = spdlog::level::info;

// Size-rotated file with the usual copy names app.log.1 ... app.log.N
// (spdlog's own rotating sink names them app.1.log).
class RotatingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // open throws spdlog_ex when the file cannot be opened; setup_logging catches that and goes on
  // with the console alone.
  RotatingFileSink(std::filesystem::path path, size_t max_bytes, size_t backups)
      : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    open();
  }
  ~RotatingFileSink() override {
    if (file_) std::fclose(file_);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // The size_ > 0 test lets a single line longer than the limit go into an empty file instead of
    // rotating again. Example: with a limit of 100, a size of 90 and a line of 20, the file
    // rotates first and the new file then holds 20 bytes.
    if (max_bytes_ > 0 && size_ > 0 && size_ + line.size() > max_bytes_) rotate();
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    size_ += line.size();
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  void open() {
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) throw spdlog::spdlog_ex(std::strerror(errno));
    std::error_code ec;
    // The file is opened for appending, so size_ starts at its current length and earlier lines
    // count toward the limit.
    size_ = std::filesystem::file_size(path_, ec);
    if (ec) size_ = 0;
  }
  std::filesystem::path copy(size_t n) const { return std::filesystem::path(path_.string() + "." + std::to_string(n)); }
  // With 3 backups: app.log.3 is removed, .2 becomes .3, .1 becomes .2, app.log becomes app.log.1,
  // and a new empty app.log is opened. Errors only land in ec, so a failed rename does not stop
  // the write.
  void rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (backups_ > 0) {
      std::filesystem::remove(copy(backups_), ec);
      for (size_t i = backups_; i > 1; --i)
        if (std::filesystem::exists(copy(i - 1), ec)) std::filesystem::rename(copy(i - 1), copy(i), ec);
      std::filesystem::rename(path_, copy(1), ec);
    } else {
      std::filesystem::remove(path_, ec);
    }
    open();
  }

  std::filesystem::path path_;
  size_t max_bytes_;
  size_t backups_;
  std::FILE* file_ = nullptr;
  size_t size_ = 0;
};

// Level names in upper case, padded to five: "INFO ", "WARNING".
class UpperLevelFlag : public spdlog::custom_flag_formatter {
 public:
  // trace and debug both print as DEBUG.
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name;
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      case spdlog::level::info:
        name = "INFO ";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::critical:
        name = "CRITICAL";
        break;
      default:
        name = "NOTSET";
        break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // Each line: local date and time, the level from the '*' flag in brackets, the logger name, then
  // the message.
  f->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S [%*] %n: %v");
  return f;
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name) {
  auto logger = std::make_shared<spdlog::logger>(name, g_sinks.begin(), g_sinks.end());
  logger->set_level(g_level);
  // A trace threshold flushes after every message.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

}  // namespace

void setup_logging(const std::optional<std::filesystem::path>& log_dir, spdlog::level::level_enum level,
                   size_t max_bytes, size_t backup_count) {
  std::shared_ptr<spdlog::logger> root;
  std::filesystem::path dir;
  std::string no_file;
  bool no_root = false;
  {
    std::lock_guard lock(g_mutex);
    // The early return under the lock makes every later call a no-op, including the one inside
    // get_logger.
    if (g_initialized) return;
    try {
      // root_dir may throw; there is then no file sink and no start-up message.
      dir = log_dir ? *log_dir : root_dir() / "logs";
    } catch (const std::exception&) {
      no_root = true;  // the command itself says what is wrong with the program folder
    }
    g_level = level;
    g_sinks = {std::make_shared<spdlog::sinks::stderr_sink_mt>()};
    // A read-only program folder must not stop a command: it then logs to the console alone.
    std::error_code ec;
    // create_directory returns false with no error when the folder already exists, so only a real
    // failure skips the file. It makes one level only, so a log_dir whose parent is missing also
    // fails.
    if (!no_root && !std::filesystem::create_directory(dir, ec) && ec) {  // one level only
      no_file = ec.message();
    } else if (!no_root) {
      try {
        g_sinks.insert(g_sinks.begin(), std::make_shared<RotatingFileSink>(dir / "app.log", max_bytes, backup_count));
      } catch (const std::exception& e) {
        no_file = e.what();
      }
    }
    for (auto& s : g_sinks) {
      s->set_formatter(make_formatter());
      s->set_level(level);
    }
    // Clearing the registry matters because register_logger throws when the name is already
    // registered.
    spdlog::drop_all();
    root = make_logger("root");
    spdlog::register_logger(root);
    g_initialized = true;
  }
  // The messages are written after the lock is released.
  if (no_root) return;
  if (!no_file.empty()) {
    std::fprintf(stderr, "无法打开日志文件 %s（%s），本次日志不写入文件\n", (dir / "app.log").c_str(), no_file.c_str());
    return;
  }
  root->info("日志系统已初始化，日志目录: {}", dir.string());
}

std::shared_ptr<spdlog::logger> get_logger(const std::string& name) {
  setup_logging();
  std::lock_guard lock(g_mutex);
  // The lookup and the registration happen under one lock, so two threads cannot register the same
  // name twice, and repeated calls share one logger.
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = make_logger(name);
  spdlog::register_logger(logger);
  return logger;
}

size_t logging_handler_count() {
  std::lock_guard lock(g_mutex);
  return g_sinks.size();
}

}  // namespace corvane
