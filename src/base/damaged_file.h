#pragma once
// Files that are small by nature (calibration, accuracy ledger, day archives,
// name files, league profiles): read with a size limit, and a damaged one kept
// aside for a person to look at before a new file takes its place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json_file.h"

namespace corvane {

// No such file the program writes or ships comes near this. A larger one is
// damaged; reading it whole would stall every run that reads it.
constexpr std::uintmax_t SMALL_FILE_MAX_BYTES = std::uintmax_t(16) << 20;

struct SmallJsonFile {
  enum class State { missing, ok, damaged };
  State state = State::missing;
  ojson value = ojson::object();  // the object read (ok only)
  std::string problem;            // what is wrong, in Chinese (damaged only)

  bool ok() const { return state == State::ok; }
  bool damaged() const { return state == State::damaged; }
};

// A JSON object file: missing, read, or damaged (not a regular file, larger
// than `max_bytes` — checked before reading —, unreadable, not JSON, nested
// deeper than JSON_MAX_DEPTH, or not an object). Never throws.
SmallJsonFile read_small_json_object(const std::filesystem::path& path,
                                     std::uintmax_t max_bytes = SMALL_FILE_MAX_BYTES);

// A warning about a file: logged under `logger` and, when the log's console
// copy goes to standard output, also said on standard error.
void warn_file_problem(const std::string& logger, const std::string& message);

// Renames `path` to `path.bad-YYYYMMDD-HHMMSS` (local time; "-2", "-3"... when
// that name is taken) and warns (warn_file_problem):
// "<what> <path> 已损坏（<problem>），已另存为 <kept>，<then>". Returns
// the new path. Throws std::runtime_error when `path` is no regular file (a
// folder is left where it is) or the rename fails, so the caller never writes
// over what it could not keep.
std::filesystem::path keep_bad_file(const std::filesystem::path& path, std::string_view what, std::string_view problem,
                                    std::string_view then, const std::string& logger);

}  // namespace corvane
