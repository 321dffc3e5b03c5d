#pragma once
// "Did you mean" for a club name that the graph does not know.
#include <string>
#include <string_view>
#include <vector>

#include "graph/local_graph_storage.h"

namespace corvane {

// Up to `limit` canonical names of teams of the graph whose names lie a few
// edits from `name` (nearest_names), nearest first; never `name`'s own club.
std::vector<std::string> suggest_team_names(LocalGraphStorage& store, const std::string& name, size_t limit = 3);

// The line that tells the user the graph has no match of `name`, what the
// analysis goes on with (`instead`), and the nearest names the graph does know
// when there are any.
std::string unknown_team_notice(LocalGraphStorage& store, const std::string& name,
                                std::string_view instead = "按默认值分析");

// What a name query found through a part of the name only, as one line: the
// clubs it turned away for `league` when the side is left without matches, or,
// asked without a league, the clubs it took. Empty when there is nothing to say.
std::string partial_name_notice(const std::string& name, const TeamSample& sample, const std::string& league);

}  // namespace corvane
