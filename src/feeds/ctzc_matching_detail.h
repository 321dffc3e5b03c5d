#pragma once
// Internal steps of the traditional-pool matching, named for tests.
// Included only by the unit and its tests.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "feeds/ctzc_matching.h"

namespace corvane {

// A wall-clock local date-time without a zone, as seconds from 1970-01-01 00:00.
struct NaiveDateTime {
  long long secs = 0;
  bool date_only() const { return secs % 86400 == 0; }
  std::string format(const char* layout) const;  // "%Y-%m-%d" or "%Y-%m-%d %H:%M"
  auto operator<=>(const NaiveDateTime&) const = default;
};

bool names_same(std::string_view a, std::string_view b);
std::string compact_name(std::string_view name);
std::optional<NaiveDateTime> parse_dt(std::string_view text);
std::optional<NaiveDateTime> jc_kickoff(const ojson& jc);
std::optional<NaiveDateTime> ctzc_kickoff(const ojson& ctzc);
// (inside the window, distance in seconds)
std::pair<bool, double> time_ok(const std::optional<NaiveDateTime>& ctzc_dt, const std::optional<NaiveDateTime>& jc_dt);
bool jc_has_odds(const ojson& jc);

}  // namespace corvane
