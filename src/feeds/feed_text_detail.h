#pragma once
// The pieces of the feed texts.
// Included only by the unit and its tests.
#include <cstddef>
#include <string>
#include <vector>

#include "feeds/feed_text.h"

namespace corvane {

std::vector<std::string> format_header(const FeedRecords& matches, const std::string& play_type);
std::vector<std::string> format_match_basic(const FeedMatch& match, size_t i);
std::string format_had(const FeedRecords& matches, const std::string& play_type);
std::string format_crs(const FeedRecords& matches, const std::string& play_type);
std::string format_ttg(const FeedRecords& matches, const std::string& play_type);
std::string format_hafu(const FeedRecords& matches, const std::string& play_type);
std::string format_mix(const FeedRecords& matches, const std::string& play_type);

}  // namespace corvane
