#pragma once
// Played matches of football-data.co.uk files into the history graph, the clubs
// under the Chinese names the lottery feed uses wherever the program can tell them.
#include <map>
#include <string>
#include <vector>

#include "graph/football_data_csv.h"
#include "graph/local_graph_storage.h"
#include "graph/results_import.h"

namespace corvane {

struct CsvImportStats {
  int added = 0;
  int already = 0;  // matches the graph held already (from a file, or from the results database)
  int teams = 0;    // clubs of the added matches
  int leagues = 0;
  int relinked = 0;                   // matches imported before under an English name, now under the Chinese one
  int merged = 0;                     // such matches dropped: the graph holds them from the results database
  int by_names = 0;                   // clubs named by the name files, the mapping or the shipped table
  int by_results = 0;                 // clubs named by matches the results database shares with the files
  std::vector<std::string> unmapped;  // clubs of the files left under their CSV names, in file order
};

// The league name the program shows for a football-data division code (E0 →
// 英超); the code itself when it is not a known division.
std::string football_data_league_name(const std::string& div);

// The match_id of a CSV match: division, date and the two clubs as the file
// spells them, so it never changes with the names the clubs are stored under.
std::string csv_match_id(const CsvMatch& m);

// The graph record of one match between the clubs of these UIDs.
ojson csv_match_record(const CsvMatch& m, const std::string& home_uid, const std::string& away_uid);

// Chinese names of CSV clubs: a spelling the normalizer knows exactly (name
// files, data/team_name_mapping.json, the shipped football-data table), then, for
// the rest, a finished match of `results` on the same day (or the day beside it:
// the lottery dates a match by its sale day) with the same score whose other
// side is already named. Repeated while it names more clubs; a club whose
// shared matches disagree stays unnamed. CSV name → Chinese name.
std::map<std::string, std::string> resolve_csv_team_names(const std::vector<CsvMatch>& matches,
                                                          const std::vector<FinishedMatch>& results);

// Adds every match the graph lacks, with its clubs and league: a match is known
// by its division, day and CSV club names (also when imported by an earlier
// version), or as a finished match of the results database with the same clubs
// and score. Clubs imported before under their CSV names that now have a Chinese
// name are moved to it, their matches with them (or dropped where the results
// database brought the same match in meanwhile). Nothing is saved here.
CsvImportStats import_csv_matches(LocalGraphStorage& store, const std::vector<CsvMatch>& matches,
                                  const std::vector<FinishedMatch>& results = {});

}  // namespace corvane
