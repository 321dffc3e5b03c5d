#pragma once
// One archive per analysed day: exports/lambda_reports/lambda_YYYYMMDD.json
// and a readable twin lambda_YYYYMMDD.txt.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "lambda/match_row.h"
#include "review/comparison_records.h"

namespace corvane {

struct ArchivePayload {
  std::vector<MatchRow> rows;
  ojson tickets = ojson::object();  // kind ("had", "score_hot", ...) -> text
  std::string tool;
  std::string author;
  std::optional<ComparisonResult> comparison;  // kept by every later save of the day
  std::optional<ojson> calib;                  // calibration record in force after a refit
  std::string saved_at;                        // YYYY-MM-DD HH:MM:SS of the last save
  std::string day;                             // YYYY-MM-DD

  // Keys this program does not know, written back as read; and the key order of
  // the file read, so a load-and-save keeps the file's order.
  ojson extra = ojson::object();
  std::vector<std::string> key_order;

  ojson to_json() const;
  // Tolerant: unknown keys kept in `extra`, missing keys empty.
  static ArchivePayload from_json(const ojson& j);
};

// Path of the day's JSON file (creates the folder). Throws std::invalid_argument
// unless `day` is a real YYYY-MM-DD date.
std::filesystem::path archive_path(const std::string& day);
// Archived days, newest first (YYYY-MM-DD).
std::vector<std::string> list_archives();
// Writes the day's archive and its text twin atomically; `day` empty means today.
// Keeps a stored comparison when the payload has none; a damaged stored file is
// first kept aside (keep_bad_file), never overwritten. Sets `saved_at` and `day`
// on the caller's payload. Returns the JSON path. Throws on a bad day or a failed write.
std::filesystem::path save_archive(ArchivePayload& payload, const std::string& day = "");
// What is wrong with the types of an archive's members ("rows 不是数组", ...);
// empty when nothing is. Missing and null members are fine.
std::string archive_type_problem(const ojson& archive);

struct StoredArchive {
  enum class State { missing, ok, damaged };
  State state = State::missing;
  ArchivePayload payload;  // ok only
  std::string problem;     // damaged only, in Chinese
  std::filesystem::path path;

  bool ok() const { return state == State::ok; }
  bool damaged() const { return state == State::damaged; }
  // "存档 <path> 已损坏（<problem>）"
  std::string damage_text() const;
};

// The stored archive of a day, said missing, read or damaged (unreadable, over
// SMALL_FILE_MAX_BYTES, not JSON, too deep, not an object, members of the wrong
// types); nothing is logged. Throws std::invalid_argument on a bad day.
StoredArchive read_archive(const std::string& day);
// Every archived day, oldest first, read as read_archive reads it (damaged ones
// included, said so in their state).
void for_each_archive(const std::function<void(const StoredArchive&)>& visit);
// The stored archive, or nullopt when it is missing or damaged (with a warning).
// Throws std::invalid_argument on a bad day.
std::optional<ArchivePayload> load_archive(const std::string& day);
// The readable twin of a payload.
std::string archive_text(const ArchivePayload& payload);

}  // namespace corvane
