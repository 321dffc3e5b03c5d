#pragma once
// Match files in the football-data.co.uk CSV layout: one played match a line
// with the columns Div, Date (dd/mm/yy or dd/mm/yyyy), HomeTeam, AwayTeam,
// FTHG, FTAG and, where present, win/draw/loss odds.
#include <array>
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

// Parses a whole file's text. Throws std::runtime_error naming `source` and the
// line number of the first fault (a missing column, a date or score that does
// not read); nothing of a faulty text is returned. Blank lines are skipped.
std::vector<CsvMatch> parse_football_data_csv(std::string_view text, const std::string& source);
// The same on a file; throws when it cannot be read.
std::vector<CsvMatch> read_football_data_csv(const std::filesystem::path& file);

// "dd/mm/yy" or "dd/mm/yyyy" as "YYYY-MM-DD" (two-digit years are 20yy);
// nullopt when it is not a calendar date.
std::optional<std::string> csv_date(std::string_view text);

}  // namespace corvane
