#pragma once
// One process-wide logging set-up: logs/app.log under ROOT, rotated by size,
// and the same line on standard error: standard output carries a command's
// results alone.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

namespace corvane {

constexpr size_t LOG_MAX_BYTES = 10485760;
constexpr size_t LOG_BACKUP_COUNT = 5;

// Runs once per process; later calls change nothing. When the log folder or
// file cannot be made or opened (a read-only program folder), logging goes on
// without the file and one warning says so on standard error.
void setup_logging(const std::optional<std::filesystem::path>& log_dir = std::nullopt,
                   spdlog::level::level_enum level = spdlog::level::info, size_t max_bytes = LOG_MAX_BYTES,
                   size_t backup_count = LOG_BACKUP_COUNT);
// The named logger on the shared handlers; sets logging up with defaults first.
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);
// Number of handlers on the shared set-up (for checks): file + standard error,
// or the console alone when the file could not be opened.
size_t logging_handler_count();

}  // namespace corvane
