/*
 * Answers read-only questions over the results database and turns rows into display text.
 * query_matches builds its WHERE clause from whichever filters are non-empty, collecting
 * parameters in placeholder order. get_match fetches one row by id with the extra columns. Both
 * share read_match_head for columns 0-8 and decode the stored play_results JSON with parse_play.
 * The odds and result helpers read members of that decoded object, falling back to "-" or "" when
 * a member is absent.
 */
#include "history/history_query.h"

#include <system_error>

#include "base/json_values.h"
#include "base/text.h"
#include "history/history_query_detail.h"
#include "history/sqlite_handle.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

bool db_file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Keeps the first 10 characters after trimming, the length of YYYY-MM-DD, so a value with a time
// after the day compares by its day only.
std::string bound_day(const std::string& arg) { return utf8_substr(strip_unicode(arg), 0, 10); }

// Wraps the trimmed text in % so LIKE matches it anywhere in the column.
std::string like_pattern(const std::string& arg) { return "%" + strip_unicode(arg) + "%"; }

std::optional<std::string> opt_text(const SqliteStatement& q, int col) {
  if (q.is_null(col)) return std::nullopt;
  return q.text(col);
}

// This table's order fixes the order of the play lines in format_match_detail.
const char* const PLAY_LABELS[][2] = {
    {"spf", "胜平负"}, {"rq", "让球"}, {"bf", "比分"}, {"zjq", "总进球"}, {"bqc", "半全场"}};

}  // namespace

DbStatus db_status() { return sqlite_status(); }

// Columns 0-8 of a matches row: the fields every query reads alike.
static HistoryMatch read_match_head(SqliteStatement& q) {
  HistoryMatch m;
  m.match_id = q.integer(0);
  m.match_date = q.text(1);
  m.match_num = q.text(2);
  m.league = q.text(3);
  m.home_team = q.text(4);
  m.away_team = q.text(5);
  m.goal_line = opt_text(q, 6);
  m.score = q.text(7);
  m.half_score = opt_text(q, 8);
  return m;
}

std::vector<HistoryMatch> query_matches(const std::string& date_from, const std::string& date_to,
                                        const std::string& league, const std::string& team,
                                        const std::string& match_num, int limit) {
  fs::path path = resolve_jcw_db();
  if (!db_file_exists(path)) return {};
  std::string sql =
      "SELECT match_id, match_date, match_num, league, home_team, away_team, goal_line, score, half_score, "
      "play_results, search_text FROM matches WHERE 1=1";
  std::vector<std::string> params;
  if (!date_from.empty()) {
    sql += " AND match_date >= ?";
    params.push_back(bound_day(date_from));
  }
  if (!date_to.empty()) {
    sql += " AND match_date <= ?";
    params.push_back(bound_day(date_to));
  }
  if (!league.empty()) {
    sql += " AND league LIKE ?";
    params.push_back(like_pattern(league));
  }
  if (!team.empty()) {
    sql += " AND (home_team LIKE ? OR away_team LIKE ? OR search_text LIKE ?)";
    // The team pattern is bound three times, once per placeholder in the OR.
    for (int i = 0; i < 3; ++i) params.push_back(like_pattern(team));
  }
  if (!match_num.empty()) {
    sql += " AND match_num LIKE ?";
    params.push_back(like_pattern(match_num));
  }
  // LIMIT is always the last placeholder: with league and team set, params holds 4 values and the
  // limit binds at index 5.
  sql += " ORDER BY match_date DESC, match_num ASC LIMIT ?";

  SqliteDb db(path, SqliteDb::Mode::read_only);
  SqliteStatement q(db.handle(), sql);
  int i = 1;
  for (const auto& p : params) q.bind(i++, p);
  q.bind(i, static_cast<std::int64_t>(limit));
  std::vector<HistoryMatch> out;
  while (q.step()) {
    HistoryMatch m = read_match_head(q);
    // Column 9 is play_results; NULL or unparsable text gives an empty object.
    m.play = parse_play(q.is_null(9) ? ojson(nullptr) : ojson(q.text(9)));
    m.search_text = q.text(10);
    out.push_back(std::move(m));
  }
  return out;
}

std::optional<HistoryMatch> get_match(std::int64_t match_id) {
  fs::path path = resolve_jcw_db();
  if (!db_file_exists(path)) return std::nullopt;
  SqliteDb db(path, SqliteDb::Mode::read_only);
  SqliteStatement q(db.handle(),
                    "SELECT match_id, match_date, match_num, league, home_team, away_team, goal_line, score, "
                    "half_score, is_finished, play_results, search_text FROM matches WHERE match_id = ?");
  q.bind(1, match_id);
  // An unknown id gives nullopt, the same as a missing file.
  if (!q.step()) return std::nullopt;
  HistoryMatch m = read_match_head(q);
  m.is_finished = q.integer(9);
  m.play_results = q.text(10);
  m.search_text = q.text(11);
  m.play = parse_play(q.is_null(10) ? ojson(nullptr) : ojson(*m.play_results));
  return m;
}

ojson parse_play(const ojson& value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    // Blank strings give an empty object without an attempt to parse.
    if (strip_unicode(s).empty()) return ojson::object();
    auto parsed = parse_json_text(s);
    if (parsed && parsed->is_object()) return *parsed;
  }
  return ojson::object();
}

std::string odds_of(const ojson& play, const std::string& key) {
  ojson member = ojson::object();
  // A key present with an empty value is treated like a missing key.
  if (play.is_object() && play.contains(key) && !json_is_empty_value(play[key])) member = play[key];
  if (!member.is_object()) return "";
  if (!member.contains("odds")) return "";
  return json_text(member["odds"]);
}

std::string row_spf_odds(const HistoryMatch& row) {
  std::string odds = odds_of(row.play, "spf");
  return odds.empty() ? "-" : odds;
}

std::string row_spf_result(const HistoryMatch& row) {
  if (!row.play.is_object() || !row.play.contains("spf") || !row.play["spf"].is_object()) return "";
  const ojson& spf = row.play["spf"];
  if (!spf.contains("result")) return "";
  return json_text(spf["result"]);
}

std::string format_match_detail(const HistoryMatch& row) {
  // Missing or empty optionals show as "-".
  auto dash = [](const std::optional<std::string>& v) { return (v && !v->empty()) ? *v : std::string("-"); };
  std::string out = row.match_date + "  " + row.match_num + "  " + row.league + "\n" + row.home_team + "  " +
                    row.score + "  " + row.away_team + "\n" + "半场 " + dash(row.half_score) + "    让球 " +
                    dash(row.goal_line) + "\n\n" + "【玩法结果 / 终赔】";
  for (const auto& [key, label] : PLAY_LABELS) {
    ojson member = ojson::object();
    if (row.play.is_object() && row.play.contains(key)) member = row.play[key];
    // A play stored as null still prints its line with dashes, while any other non-object value is
    // left out.
    if (member.is_null()) member = ojson::object();
    if (!member.is_object()) continue;
    std::string result = member.contains("result") ? json_text(member["result"]) : "";
    std::string odds = member.contains("odds") ? json_text(member["odds"]) : "";
    std::string line = member.contains("line") ? json_text(member["line"]) : "";
    // For rq with result "3", line "-1" and odds "1.85", this appends "让球: 3 盘-1    终赔 1.85".
    out += "\n  " + std::string(label) + ": " + (result.empty() ? "-" : result) + (line.empty() ? "" : " 盘" + line) +
           "    终赔 " + (odds.empty() ? "-" : odds);
  }
  return out;
}

}  // namespace corvane
