#pragma once
// Internal readers of the history queries, named for tests.
// Included only by the unit and its tests.
#include <string>

#include "history/history_query.h"

namespace corvane {

// A stored play_results value (object or text) as a map; anything else is empty.
ojson parse_play(const ojson& value);
std::string odds_of(const ojson& play, const std::string& key);

}  // namespace corvane
