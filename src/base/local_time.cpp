/*
 * Formats the current or a given time in the local zone through strftime, and checks, compacts and
 * shifts days written as YYYY-MM-DD using the std::chrono civil calendar. is_valid_day guards the
 * other two day functions, so their stoi calls only ever see digits.
 */
#include "base/local_time.h"

#include <chrono>
#include <cstdio>

namespace corvane {

std::string format_local(std::time_t t, const char* fmt) {
  std::tm tm{};
  // The reentrant form fills this local tm instead of shared static storage.
  localtime_r(&t, &tm);
  char buf[128];
  // strftime returns 0 when the text does not fit in 128 bytes, and the result is then an empty
  // string.
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

std::string now_stamp() { return format_local(std::time(nullptr), "%Y-%m-%d %H:%M:%S"); }

std::string today_iso() { return format_local(std::time(nullptr), "%Y-%m-%d"); }

bool is_valid_day(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (day[i] < '0' || day[i] > '9') return false;
  using namespace std::chrono;
  int y = std::stoi(day.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(day.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(day.substr(8, 2)));
  // ok() refuses dates that do not exist, such as 2023-02-29, but accepts 2024-02-29.
  return year_month_day{year{y}, month{m}, std::chrono::day{d}}.ok();
}

std::optional<std::string> day_compact(const std::string& day) {
  if (!is_valid_day(day)) return std::nullopt;
  return day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
}

std::optional<std::string> add_days(const std::string& day, int n) {
  if (!is_valid_day(day)) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year{std::stoi(day.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
                     std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}};
  // Going through sys_days carries across month and year ends: 2024-12-31 plus 1 gives 2025-01-01,
  // and a negative n goes back.
  year_month_day out{sys_days{ymd} + days{n}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(out.year()), static_cast<unsigned>(out.month()),
                static_cast<unsigned>(out.day()));
  return std::string(buf);
}

}  // namespace corvane
