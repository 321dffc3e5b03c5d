#pragma once
// Local dates and times, as the program shows and stores them.
#include <ctime>
#include <optional>
#include <string>

namespace corvane {

// Current local time as "YYYY-MM-DD HH:MM:SS".
std::string now_stamp();
// Today as "YYYY-MM-DD".
std::string today_iso();
// strftime on the local time of `t`.
std::string format_local(std::time_t t, const char* fmt);
// True when `day` is exactly YYYY-MM-DD and a real calendar date.
bool is_valid_day(const std::string& day);
// "2026-12-16" -> "20261216"; nullopt unless is_valid_day.
std::optional<std::string> day_compact(const std::string& day);
// Day shifted by n days ("YYYY-MM-DD"); nullopt unless is_valid_day.
std::optional<std::string> add_days(const std::string& day, int n);

}  // namespace corvane
