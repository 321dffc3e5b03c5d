#pragma once
// One on-sale match with its pools, as the on-sale feed client builds it.
// Odds stay the texts the official answer gives; pools pass through as JSON.
#include <array>
#include <string>
#include <string_view>

#include "base/json_file.h"

namespace corvane {

struct FeedMatch {
  std::string match_num;       // official number of the sale day ("周五001"), may be ""
  std::string league;          // league short name, may be ""
  std::string match_date;      // kick-off date YYYY-MM-DD, may be ""
  std::string match_time;      // "HH:MM", may be ""
  std::string match_datetime;  // match_date + " " + the answer's whole matchTime
  std::string home_team;       // never empty
  std::string away_team;       // never empty
  std::string home_rank;       // "[德乙2]" or ""
  std::string away_rank;
  bool single_had = false;   // single-match betting open on the win/draw/loss pool
  bool single_hhad = false;  // ... on the handicap pool

  // Pools; null when the pool is not offered.
  ojson had;   // {win, draw, lose}
  ojson hhad;  // {win, draw, lose, goal_line}
  ojson ttg;   // {"0".."7": odds}
  ojson crs;   // {"h:a": odds}
  ojson hafu;  // {"胜-胜": odds, ... nine entries}

  // Keys other units attach (such as "_matched_as_delay"); written after the fields above.
  ojson extra = ojson::object();

  // Pool keys in the order they are written.
  static constexpr std::array<std::string_view, 5> POOL_KEYS = {"had", "hhad", "ttg", "crs", "hafu"};

  // The pool under a key of POOL_KEYS; nullptr for another key.
  ojson* pool(std::string_view key);
  const ojson* pool(std::string_view key) const;
  // The pool is offered and not empty.
  bool has_pool(std::string_view key) const;

  // Keys in order: match_num, league, match_date, match_time, match_datetime, home_team, away_team,
  // home_rank, away_rank, single_had, single_hhad, then the offered pools, then extra.
  ojson to_json() const;
  // Tolerant: unknown keys go to extra, missing ones stay empty, empty pools stay absent.
  static FeedMatch from_json(const ojson& j);
};

}  // namespace corvane
