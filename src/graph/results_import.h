#pragma once
// Finished matches of the results database into the graph: each becomes a
// Match node with its two teams and its league, unless the graph has it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"

namespace corvane {

// One finished match as the results database keeps it.
struct FinishedMatch {
  std::int64_t match_id = 0;
  std::string match_date;
  std::string match_num;
  std::string league;
  std::string home_team;
  std::string away_team;
  std::string score;  // "h:a"
};

// The graph record of a finished match; nullopt when its score does not read
// as two whole numbers or a team name is empty.
std::optional<ojson> graph_match_of(const FinishedMatch& m);

struct ResultsImport {
  int added = 0;
  int skipped = 0;              // no readable score
  std::set<std::string> teams;  // of the added matches
  std::set<std::string> leagues;
};

// Adds, in the given order, every match the store lacks (by match id). Names
// are cut to the length the program keeps of outside texts first (a database
// filled by an older version may hold any length). Does not save.
ResultsImport import_finished_matches(LocalGraphStorage& store, const std::vector<FinishedMatch>& matches);

}  // namespace corvane
