#pragma once
// Match files in the football-data.co.uk CSV layout: one played match a line
// with the columns Div, Date (dd/mm/yy or dd/mm/yyyy), HomeTeam, AwayTeam,
// FTHG, FTAG and, where present, win/draw/loss odds.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct CsvMatch {
  std::string div;
  std::string date;  // YYYY-MM-DD
  std::string home;
  std::string away;
  int home_goals = 0;
  int away_goals = 0;
  // Home win, draw, away win: the closing prices of the first set that has all
  // three (PSC, AvgC, B365C), else the opening prices (PS, Avg, B365).
  std::optional<std::array<double, 3>> odds;
  int line = 0;  // line number in its file
};

// Bounds of what is read: a file larger than this is refused before reading,
// and all the files of one command together give at most CSV_MAX_MATCHES.
constexpr std::uintmax_t CSV_MAX_FILE_BYTES = std::uintmax_t(64) << 20;
constexpr size_t CSV_MAX_MATCHES = 1'000'000;
// Goals a side can have in one line.
constexpr int CSV_MAX_GOALS = 99;

// Parses a whole file's text. Throws std::runtime_error naming `source` and the
// line number of the first fault (a missing column, a line that is not UTF-8, a
// date that is no calendar day, goals outside 0–99, a club against itself);
// nothing of a faulty text is returned. Blank lines are skipped.
std::vector<CsvMatch> parse_football_data_csv(std::string_view text, const std::string& source);
// The same on a file, read as a stream (memory holds one block and the matches,
// never the file); throws when it is no regular file (a FIFO or device is refused
// without waiting), cannot be read, or is larger than CSV_MAX_FILE_BYTES.
// `max_matches`: more matches than this is refused; `block_bytes`: the size of
// one read (tests make it small, to put line ends on the edges of blocks).
std::vector<CsvMatch> read_football_data_csv(const std::filesystem::path& file, size_t max_matches = CSV_MAX_MATCHES,
                                             size_t block_bytes = size_t(1) << 16);

// The files named on a command line: a folder stands for its *.csv files
// (not its subfolders), by name; anything else is taken as a file. Throws when
// a folder cannot be read or holds no .csv file.
std::vector<std::filesystem::path> csv_input_files(const std::vector<std::string>& names);
// Every match of those files, in order, at most CSV_MAX_MATCHES in all; throws
// on the first fault of any file.
std::vector<CsvMatch> read_football_data_files(const std::vector<std::string>& names);

// Years a played match can have.
constexpr int CSV_FIRST_YEAR = 1850;
constexpr int CSV_LAST_YEAR = 2100;
// "dd/mm/yy" or "dd/mm/yyyy" as "YYYY-MM-DD" (two-digit years are 20yy);
// nullopt when it is not a calendar date from CSV_FIRST_YEAR to CSV_LAST_YEAR.
std::optional<std::string> csv_date(std::string_view text);

}  // namespace corvane
