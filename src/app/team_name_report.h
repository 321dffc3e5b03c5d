#pragma once
// The normalizer's stand-alone diagnostic: sample spellings and their canonical
// names, the team nodes of the graph that are one club, and table sizes.
#include <ostream>
#include <string>
#include <vector>

namespace corvane {

class LocalGraphStorage;

// Sample spellings of clubs of the built-in table (one listed twice).
extern const std::vector<std::string> NAME_REPORT_SAMPLES;

// Prints the report; opens the graph store of ROOT, runs the merge diagnosis and
// closes the store again. It only reads: the graph file is left as it was.
void print_team_name_report(std::ostream& out);
// The merge part alone, on a connected store.
void print_merge_diagnosis(std::ostream& out, LocalGraphStorage& storage);

}  // namespace corvane
