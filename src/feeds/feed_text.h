#pragma once
// Plain Chinese texts of on-sale matches for an outside text assistant, one per
// play type or one for all play types, and the dated export file.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "feeds/feed_match.h"

namespace corvane {

// A correct-score odds value that is not a number: the scores cannot be ranked.
class FeedTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using FeedRecords = std::vector<FeedMatch>;
// Play type -> matches, in any order (the texts put the play types in table order).
using FeedRecordsByPlay = std::vector<std::pair<std::string, FeedRecords>>;

// The text of one play type; any unknown play type gets the mixed text.
// Throws FeedTextError when a correct-score odds value that must be ranked is not a number.
std::string format_for_ai(const FeedRecords& matches, const std::string& play_type = "mix");
std::string format_all_for_ai(const FeedRecordsByPlay& all_data);

// "竞彩数据_{short_name}_{YYYYMMDD}.txt" for today.
std::string export_file_name(const std::string& play_type);
// Writes the text with a byte-order mark to ROOT/export_file_name; the path, or
// nullopt (logged) when the file could not be written.
std::optional<std::filesystem::path> save_to_file(const std::string& text, const std::string& play_type = "mix");

}  // namespace corvane
