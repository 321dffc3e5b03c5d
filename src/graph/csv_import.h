#pragma once
// Played matches of football-data.co.uk files into the history graph.
#include <string>
#include <vector>

#include "graph/football_data_csv.h"
#include "graph/local_graph_storage.h"

namespace corvane {

struct CsvImportStats {
  int added = 0;
  int already = 0;  // matches the graph held already
  int teams = 0;    // clubs of the added matches
  int leagues = 0;
};

// The league name the program shows for a football-data division code (E0 →
// 英超); the code itself when it is not a known division.
std::string football_data_league_name(const std::string& div);

// The graph record of one match: a stable match_id from division, date and the
// two clubs (after the team-name normalizer), so importing again finds it.
ojson csv_match_record(const CsvMatch& m);

// Adds every match the store lacks, with its clubs and league; nothing is saved here.
CsvImportStats import_csv_matches(LocalGraphStorage& store, const std::vector<CsvMatch>& matches);

}  // namespace corvane
