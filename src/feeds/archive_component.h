#pragma once
// Hands the fetched matches to the optional outside archive component
// (see feeds/db_manager_plugin.h for its interface and location).
#include <filesystem>
#include <string>
#include <vector>

#include "feeds/feed_match.h"

namespace corvane {

// ROOT/plugins/libcorvane_db_manager.so
std::filesystem::path db_manager_library_path();

// Loads the component, makes a manager from its configuration, saves the matches
// and closes it. Throws std::runtime_error with the failure text when the library
// is missing or any call fails.
void archive_matches(const std::vector<FeedMatch>& matches, const std::string& play_type);

}  // namespace corvane
