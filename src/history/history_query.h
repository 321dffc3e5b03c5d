#pragma once
// Read-only queries and small texts over the results database. Each call opens
// and closes its own connection; a missing file gives empty results.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "history/history_db.h"

namespace corvane {

DbStatus db_status();
// Newest date first, then match number (text order); values are bound, and
// `league`, `team`, `match_num` are LIKE "%…%" patterns.
std::vector<HistoryMatch> query_matches(const std::string& date_from = "", const std::string& date_to = "",
                                        const std::string& league = "", const std::string& team = "",
                                        const std::string& match_num = "", int limit = 800);
std::optional<HistoryMatch> get_match(std::int64_t match_id);

std::string row_spf_odds(const HistoryMatch& row);
std::string row_spf_result(const HistoryMatch& row);
std::string format_match_detail(const HistoryMatch& row);

// The odds-monitoring history of a match from the optional monitoring plug-in
// (monitor_library_path(); see history/monitor_plugin.h). Every failure becomes a message.
std::string lookup_monitor_text(const std::string& match_date, const std::string& match_num);
std::filesystem::path monitor_library_path();

}  // namespace corvane
