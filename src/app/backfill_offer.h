#pragma once
// A graph that knows few of the day's teams reads most matches at the default
// λ. The window then offers, once a day, to fetch a year of official results
// into the database and the graph; `corvane --cli` says how on standard error.
#include <filesystem>
#include <string>
#include <vector>

#include "lambda/match_row.h"

namespace corvane {

inline constexpr int BACKFILL_DAYS = 365;

// The day's distinct team names and how many of them the graph had matches of
// when the rows were analysed. Rows that do not carry the counts (older
// archives, failed matches) are left out; `teams` 0 means nothing to judge by.
struct TeamCoverage {
  int known = 0;
  int teams = 0;

  // Fewer than half of the day's teams known.
  bool thin() const { return teams > 0 && 2 * known < teams; }
};
TeamCoverage team_coverage(const std::vector<MatchRow>& rows);

// EXPORT_DIR/graph_fill_offer.json: the day the window last made the offer.
std::filesystem::path backfill_offer_file();
bool backfill_offered_on(const std::string& day);
// Written atomically; a failure is only logged (the offer may then come again).
void mark_backfill_offered(const std::string& day);

// The window's question and the command line's hint.
std::string backfill_question(const TeamCoverage& c);
std::string backfill_hint_line(const TeamCoverage& c);

}  // namespace corvane
