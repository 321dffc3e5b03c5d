/*
 * Reads finished matches from the official results API page by page and turns each into a database
 * row with its result and odds per play. update_results plans the window as chunks of up to seven
 * days that skip days already complete, reads each chunk with read_range (which calls api_get per
 * page and drops repeated ids), converts the matches with api_to_sqlite_row and stores each
 * chunk's rows together with the days it completed before moving on. All pauses go through
 * wait_for, which tests can replace with set_results_wait.
 */
#include "history/results_updater.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/hosts.h"
#include "base/http_client.h"
#include "base/interrupt.h"
#include "base/json_fields.h"
#include "base/json_values.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/outside_text.h"
#include "base/text.h"
#include "history/results_updater_detail.h"

namespace corvane {

namespace {

constexpr const char* RESULTS_PATH = "/gateway/uniform/football/getUniformMatchResultV1.qry";
constexpr int PAGE_SIZE = 50;
// Caps the pages of one range; a range that reaches it is not marked complete.
constexpr int MAX_PAGES = 40;
// Rate-limited retries per page; after the last one api_get returns an empty object.
constexpr int MAX_ATTEMPTS = 8;

// The official host is always read at its own pace; another one may ask for less.
double pace() {
  if (api_host() == DEFAULT_API_HOST) return 1.0;
  const char* env = std::getenv("CORVANE_RESULTS_PACE");
  if (!env) return 1.0;
  std::optional<double> v = parse_number(env);
  // Anything unparsable or outside 0..1 falls back to the full pace of 1.0.
  return v && *v >= 0.0 && *v <= 1.0 ? *v : 1.0;
}

std::mutex wait_mutex;
WaitFn& wait_fn() {
  // Scales each requested pause by pace(), read on every call, so a pace of 0 skips waiting.
  static WaitFn fn = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s * pace())); };
  return fn;
}

void wait_for(double seconds) {
  // The function is copied under the lock and called after it is released, so a long sleep never
  // blocks set_results_wait.
  WaitFn fn;
  {
    std::lock_guard lock(wait_mutex);
    fn = wait_fn();
  }
  if (fn) fn(seconds);
}

void log_line(const LogFn& log, const std::string& line) {
  if (log)
    log(line);
  else
    std::cerr << line << std::endl;
}

// A JSON scalar as text (strings as they are, numbers in their shortest form).
// An object or a list where text belongs is not given: "".
std::string scalar_text(const ojson& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  if (v.is_number_float()) return format_shortest(v.get<double>());
  if (v.is_null() || v.is_object() || v.is_array()) return "";
  // Booleans and any other scalar kind are written as JSON text.
  return dump_json(v, -1);
}

std::string field(const ojson& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return it == obj.end() ? "" : scalar_text(*it);
}

struct Score {
  long long h = 0;
  long long a = 0;
};

std::optional<Score> parse_score(const std::string& raw) {
  // Either an ASCII or a full-width colon separates the goals; the full-width one is turned into
  // ASCII first, so "2：1" gives 2 and 1.
  if (raw.find(':') == std::string::npos && raw.find("：") == std::string::npos) return std::nullopt;
  std::string s = replace_all(raw, "：", ":");
  auto colon = s.find(':');
  auto h = parse_int(strip_unicode(s.substr(0, colon)));
  auto a = parse_int(strip_unicode(s.substr(colon + 1)));
  // Goals past any real score are no score (and keep the sums below in range).
  constexpr long long MAX_GOALS = 999;
  if (!h || !a || *h < 0 || *a < 0 || *h > MAX_GOALS || *a > MAX_GOALS) return std::nullopt;
  return Score{*h, *a};
}

// Compares a against b: 胜 when greater, 平 when equal, 负 when less; callers pass the home side
// first.
std::string spf_word(double a, double b) { return a > b ? "胜" : (a == b ? "平" : "负"); }

bool has_value(const ojson& pool, const std::string& key) {
  if (!pool.is_object()) return false;
  auto it = pool.find(key);
  // A null or empty-text entry counts as missing, while 0 counts as a value.
  return it != pool.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
}

// The value of the first key that has one, in the order given, or null.
ojson lookup_odds(const ojson& pool, std::initializer_list<std::string> keys) {
  for (const auto& k : keys)
    if (has_value(pool, k)) return pool[k];
  return nullptr;
}

// A match id: a whole number from 0 to 2^63 - 1, as a JSON integer, a float
// holding such a value exactly, or a text. Anything else (1e300, -5, 1.5, a
// float past the range) is no id; nothing is converted out of range.
std::optional<std::int64_t> match_id_of(const ojson& v) {
  std::optional<std::int64_t> id;
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      id = static_cast<std::int64_t>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    id = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // 2^63 is exact as a double; every double below it converts without loss of range.
    if (std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 9223372036854775808.0)
      id = static_cast<std::int64_t>(d);
  } else if (v.is_string()) {
    id = parse_int(v.get_ref<const std::string&>());
  }
  // Negative numbers from an integer or a text are rejected here.
  if (id && *id < 0) return std::nullopt;
  return id;
}

std::string score_key(long long hh, long long aa) {
  // Scores outside the named correct-score keys collapse into an "other" key: 6:0 becomes 胜其他, 3:4
  // becomes 负其他, 4:4 becomes 平其他, while 3:2 stays "3:2".
  if (hh > aa && (hh > 5 || aa > 2)) return "胜其他";
  if (hh == aa && hh > 3) return "平其他";
  if (aa > hh && (aa > 5 || hh > 2)) return "负其他";
  return std::to_string(hh) + ":" + std::to_string(aa);
}

std::string error_code_text(const ojson& answer) {
  ojson code = json_member(answer, "errorCode");
  return scalar_text(code);
}

bool is_success(const ojson& answer) {
  std::string code = error_code_text(answer);
  // Either code form counts as success; without one, a true "success" member does.
  if (code == "0" || code == "0000") return true;
  ojson ok = json_member(answer, "success");
  return ok.is_boolean() && ok.get<bool>();
}

ojson match_batch(const ojson& answer) {
  ojson value = json_member(answer, "value");
  ojson batch = json_member(value, "matchResult");
  // The match list sits at value.matchResult; any other shape reads as an empty page.
  return batch.is_array() ? batch : ojson::array();
}

}  // namespace

WaitFn set_results_wait(WaitFn wait) {
  std::lock_guard lock(wait_mutex);
  // Swaps under the same lock that wait_for copies the function with.
  WaitFn old = std::move(wait_fn());
  wait_fn() = std::move(wait);
  return old;
}

ojson UpdateResult::to_json() const {
  static const JsonField<UpdateResult> fields[] = {
      json_field<&UpdateResult::fetched>("fetched"),   json_field<&UpdateResult::upserted>("upserted"),
      json_field<&UpdateResult::no_score>("no_score"), json_field<&UpdateResult::sqlite>("sqlite"),
      json_field<&UpdateResult::total>("total"),
  };
  return write_json_fields(*this, fields);
}

std::string fmt_odds(const ojson& value) {
  if (value.is_null()) return "";
  std::string text = scalar_text(value);
  if (text.empty()) return "";
  // A number is used directly; text is parsed, and text that is not a number is returned
  // unchanged.
  std::optional<double> x = value.is_number() ? std::optional<double>(value.get<double>()) : parse_number(text);
  if (!x) return text;
  // Whole odds of 100 or more keep one decimal and all others two: 150 gives "150.0", 150.5 gives
  // "150.50", 1.5 gives "1.50".
  if (*x >= 100 && std::abs(*x - std::round(*x)) < 1e-6) return format_fixed(*x, 1);
  return format_fixed(*x, 2);
}

ojson api_get(const std::string& begin, const std::string& end, int page, const LogFn& log) {
  HttpRequest req;
  req.url = api_host() + RESULTS_PATH;
  req.query = {{"matchBeginDate", begin},
               {"matchEndDate", end},
               {"pageSize", std::to_string(PAGE_SIZE)},
               {"pageNo", std::to_string(page)},
               {"isFix", "0"},
               {"matchPage", "1"},
               {"pcOrWap", "1"}};
  req.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
                 {"Accept", "application/json, text/plain, */*"},
                 {"Referer", site_host() + "/jc/zqsgkj/"}};
  req.timeout = std::chrono::seconds(25);
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    long status = 0;
    ojson answer = http_get_json(req, &status);
    if (is_success(answer)) return answer;
    std::string code = cut_utf8(error_code_text(answer));
    std::string message = cut_utf8(field(answer, "errorMessage"), 2000);
    // Rate limiting is recognized by the code P0001 or by the message text; the pause grows by six
    // seconds per attempt: 8, 14, 20 and so on up to 50 on the eighth.
    if (code == "P0001" || message.find("频繁") != std::string::npos) {
      int wait = 8 + 6 * attempt;
      log_line(log, "  限流，等待 " + std::to_string(wait) + "s …");
      wait_for(wait);
      continue;
    }
    log_line(log, "  API 错误 " + code + " " + message);
    // A failed HTTP status is a failed request, not an empty page: the update
    // must not go on to report "0 finished" as a success.
    if (status < 200 || status > 299)
      throw HttpError(HttpError::Kind::status,
                      "官网返回 " + http_status_text(status) +
                          (code.empty() && message.empty() ? "" : "：" + code + " " + message));
    // An error answer with a 2xx status is returned as it is; read_range then sees an empty batch
    // that is not a success and leaves the range incomplete.
    return answer;
  }
  // Reached only after eight rate-limited answers; an empty object is not a success, so the range
  // stays incomplete.
  return ojson::object();
}

namespace {

// The matches of one date range, without repeated ids, and the number of page requests made.
struct RangeRead {
  std::vector<ojson> matches;
  int pages = 0;
  // Every page was read: the range ended on a successful answer with a short
  // page, an empty one or nothing new (not on an error, a stop or the page cap).
  bool complete = false;
};

RangeRead read_range(const std::string& begin, const std::string& end, const LogFn& log,
                     const std::function<bool()>& stop) {
  RangeRead out;
  std::set<std::string> seen;
  for (int page = 1; page <= MAX_PAGES; ++page) {
    // The stop request is checked before each page, and a stop leaves the read incomplete.
    if (stop && stop()) return out;
    ojson answer = api_get(begin, end, page, log);
    ++out.pages;
    ojson batch = match_batch(answer);
    if (batch.empty()) {
      out.complete = is_success(answer);
      return out;
    }
    int fresh = 0;
    for (const auto& m : batch) {
      ojson id = json_member(m, "matchId");
      // Matches without an id are skipped, and ids are compared by their JSON text, so 5 and "5"
      // count as different ids.
      if (id.is_null() || !seen.insert(id.dump()).second) continue;
      out.matches.push_back(m);
      ++fresh;
    }
    log_line(log, "  " + begin + "~" + end + " 第" + std::to_string(page) + "页 +" + std::to_string(fresh) + "（累计 " +
                      std::to_string(out.matches.size()) + "）");
    // A page that adds no new id, or is shorter than PAGE_SIZE, is the last one.
    if (fresh == 0 || batch.size() < static_cast<size_t>(PAGE_SIZE)) {
      out.complete = true;
      return out;
    }
    wait_for(1.1);
  }
  return out;
}

// The window's chunks: runs of at most seven days, oldest first, that leave out
// the complete days.
std::vector<std::pair<std::string, std::string>> plan_chunks(const std::string& first, const std::string& today,
                                                             const std::set<std::string>& complete) {
  // ISO dates order correctly as strings, and every date here must be valid for the add_days
  // dereferences. For days 1 to 10 with day 3 complete, the chunks are 1..2 and 4..10; a complete
  // day also ends the run before it.
  std::vector<std::pair<std::string, std::string>> chunks;
  std::string day = first;
  while (day <= today) {
    if (complete.count(day)) {
      day = *add_days(day, 1);
      continue;
    }
    std::string last = day;
    for (int i = 1; i < 7; ++i) {
      std::string next = *add_days(day, i);
      if (next > today || complete.count(next)) break;
      last = next;
    }
    chunks.emplace_back(day, last);
    day = *add_days(last, 1);
  }
  return chunks;
}

}  // namespace

std::vector<ojson> fetch_range(const std::string& begin, const std::string& end, const LogFn& log) {
  // Reads with no stop request and keeps only the matches.
  return read_range(begin, end, log, {}).matches;
}

std::vector<ojson> fetch_days(int days, const LogFn& log) {
  // Unlike update_results, walks fixed seven-day chunks from today - days without skipping
  // complete days, and keeps the first copy of each id across chunks.
  days = std::clamp(days, 1, MAX_UPDATE_DAYS);
  const std::string today = today_iso();
  std::string first = *add_days(today, -days);
  std::vector<ojson> out;
  std::set<std::string> seen;
  while (first <= today) {
    std::string last = std::min(*add_days(first, 6), today);
    log_line(log, "拉取 " + first + " ~ " + last);
    for (auto& m : fetch_range(first, last, log)) {
      ojson id = json_member(m, "matchId");
      if (seen.insert(id.dump()).second) out.push_back(std::move(m));
    }
    wait_for(0.8);
    first = *add_days(last, 1);
  }
  return out;
}

std::optional<HistoryRow> api_to_sqlite_row(const ojson& m) {
  // Full-time score first: a match without one, or with no valid id, a date of fewer than ten code
  // points or no home name, gives no row; the away name may be empty.
  auto full = parse_score(field(m, "sectionsNo999"));
  if (!full) return std::nullopt;
  auto id = match_id_of(json_member(m, "matchId"));
  if (!id) return std::nullopt;
  std::string date_raw = field(m, "matchDate");
  if (codepoint_count(date_raw) < 10) return std::nullopt;
  std::string home = field(m, "allHomeTeam");
  // The allHomeTeam field is preferred, and homeTeam used only when it is empty.
  if (home.empty()) home = field(m, "homeTeam");
  home = cut_utf8(strip_unicode(home));
  if (home.empty()) return std::nullopt;
  std::string away = field(m, "allAwayTeam");
  if (away.empty()) away = field(m, "awayTeam");
  away = cut_utf8(strip_unicode(away));

  const long long hh = full->h, aa = full->a;
  auto half = parse_score(field(m, "sectionsNo1"));
  std::string num = cut_utf8(field(m, "matchNumStr"));
  std::string league = field(m, "leagueNameAbbr");
  if (league.empty()) league = field(m, "leagueName");
  league = cut_utf8(league);
  std::string line = cut_utf8(strip_unicode(field(m, "goalLine")));
  std::string date = utf8_substr(date_raw, 0, 10);

  std::string spf = spf_word(static_cast<double>(hh), static_cast<double>(aa));
  std::string rq_word;
  // The handicap result adds the goal line to the home goals: 1:1 with line -1 compares 0 with 1
  // and gives 负, labelled 让负; no parsable line gives 无.
  if (!line.empty())
    if (auto l = parse_number(line)) rq_word = spf_word(static_cast<double>(hh) + *l, static_cast<double>(aa));
  std::string rq_label = rq_word.empty() ? "无" : "让" + rq_word;
  long long goals = hh + aa;
  std::string total = std::to_string(goals);
  std::string score = std::to_string(hh) + ":" + std::to_string(aa);
  std::string bqc, half_score;
  if (half) {
    // The half-time word followed by the full-time one: 1:0 at half time and 1:1 at the end give
    // 胜平.
    bqc = spf_word(static_cast<double>(half->h), static_cast<double>(half->a)) + spf;
    half_score = std::to_string(half->h) + ":" + std::to_string(half->a);
  }

  const ojson had = json_member(m, "had"), hhad = json_member(m, "hhad"), ttg = json_member(m, "ttg"),
              crs = json_member(m, "crs"), hafu = json_member(m, "hafu");
  // A top-level price that is null, empty text or 0 is treated as absent, so the had pool is used
  // instead.
  auto top_level = [&](const char* key) -> ojson {
    ojson v = json_member(m, key);
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_number() && v == 0))
      return nullptr;
    return v;
  };
  ojson spf_odds;
  if (spf == "胜")
    spf_odds = top_level("h").is_null() ? lookup_odds(had, {"h", "win"}) : top_level("h");
  else if (spf == "平")
    spf_odds = top_level("d").is_null() ? lookup_odds(had, {"d", "draw"}) : top_level("d");
  else
    spf_odds = top_level("a").is_null() ? lookup_odds(had, {"a", "lose"}) : top_level("a");
  ojson rq_odds;
  if (rq_word == "胜") rq_odds = lookup_odds(hhad, {"h", "win"});
  if (rq_word == "平") rq_odds = lookup_odds(hhad, {"d", "draw"});
  if (rq_word == "负") rq_odds = lookup_odds(hhad, {"a", "lose"});
  // Seven goals or more use the key "7"; below that both tries use the total.
  ojson zjq_odds = lookup_odds(ttg, {goals >= 7 ? std::string("7") : total, total});
  ojson bqc_odds;
  if (half) {
    std::string half_word = spf_word(static_cast<double>(half->h), static_cast<double>(half->a));
    // The key is tried with a dash between the two words, then without one.
    bqc_odds = lookup_odds(hafu, {half_word + "-" + spf, half_word + spf});
  }
  // After the exact or collapsed key, the three other keys are tried in order, so a score without
  // its own price takes the first of them present.
  ojson bf_odds = lookup_odds(crs, {score_key(hh, aa), "sother", "dother", "aother"});

  ojson play = ojson::object();
  play["spf"] = ojson{{"result", spf}, {"odds", fmt_odds(spf_odds)}};
  play["rq"] = ojson{{"result", rq_label}, {"odds", fmt_odds(rq_odds)}, {"line", line}};
  play["bf"] = ojson{{"result", score}, {"odds", fmt_odds(bf_odds)}};
  play["zjq"] = ojson{{"result", total}, {"odds", fmt_odds(zjq_odds)}};
  play["bqc"] = ojson{{"result", bqc}, {"odds", fmt_odds(bqc_odds)}};

  // Lower-cased non-empty parts joined by single spaces: number, league, home, away and date.
  std::string search;
  for (const std::string& part : {num, league, home, away, date}) {
    if (part.empty()) continue;
    if (!search.empty()) search += ' ';
    search += to_lower_unicode(part);
  }

  HistoryRow row;
  row.match_id = *id;
  row.match_date = date;
  row.match_num = num;
  row.league = league;
  row.home_team = home;
  row.away_team = away;
  if (!line.empty()) row.goal_line = line;
  row.score = score;
  if (!half_score.empty()) row.half_score = half_score;
  row.is_finished = 1;
  row.play_results = dump_json(play, -1);
  row.search_text = search;
  return row;
}

bool day_is_complete(const FetchedDay& d) {
  // Day D read on D+3 or later with every match scored is complete; if any lacked a score, the
  // read must be on D+30 or later. A day or fetch date that is not valid is never complete.
  auto settled = add_days(d.day, SETTLED_AFTER_DAYS);
  auto given_up = add_days(d.day, GIVEN_UP_AFTER_DAYS);
  if (!settled || !given_up || !is_valid_day(d.fetched_on)) return false;
  if (d.unfinished == 0) return d.fetched_on >= *settled;
  return d.fetched_on >= *given_up;
}

UpdateResult update_recent(int days, const LogFn& log) {
  UpdateOptions options;
  options.days = days;
  options.log = log;
  return update_results(options);
}

UpdateResult update_results(const UpdateOptions& options) {
  const LogFn& log = options.log;
  log_line(log, "开始更新最近 " + std::to_string(options.days) + " 天赛果 …");
  const int days = std::clamp(options.days, 1, MAX_UPDATE_DAYS);
  const std::string today = today_iso();
  // The window starts days before today, so days = 14 covers fifteen dates including today.
  const std::string first = *add_days(today, -days);
  const std::filesystem::path db = resolve_jcw_db();

  // Days the database records as complete are left out of the plan and counted as skipped.
  std::set<std::string> complete;
  for (const FetchedDay& d : fetched_days(first, today, db))
    if (day_is_complete(d)) complete.insert(d.day);
  const auto chunks = plan_chunks(first, today, complete);
  UpdateResult result;
  result.skipped_days = static_cast<int>(complete.size());
  if (!complete.empty()) log_line(log, "已完整入库的 " + std::to_string(complete.size()) + " 天不再拉取");

  UpdateProgress progress;
  progress.chunks = static_cast<int>(chunks.size());
  if (options.progress) options.progress(progress);
  std::set<std::string> seen;  // match ids of this update, across chunks
  std::set<std::int64_t> ids;  // distinct finished matches written
  int unusable = 0;            // a score, but no usable id, date or home name
  bool stored_any = false;
  std::error_code ec;
  for (const auto& [chunk_first, chunk_last] : chunks) {
    if (options.stop && options.stop()) {
      result.stopped = true;
      break;
    }
    log_line(log, "拉取 " + chunk_first + " ~ " + chunk_last);
    RangeRead read = read_range(chunk_first, chunk_last, log, options.stop);
    result.pages += read.pages;
    std::vector<HistoryRow> rows;
    std::map<std::string, FetchedDay> per_day;
    // Every day of the chunk starts as fetched today with zero counts, so a complete read records
    // days that had no matches too.
    for (std::string d = chunk_first; d <= chunk_last; d = *add_days(d, 1)) per_day[d] = {d, today, 0, 0};
    bool unplaced_unfinished = false;
    for (auto& m : read.matches) {
      ojson id = json_member(m, "matchId");
      // An id already taken in an earlier chunk is neither counted nor converted again.
      if (!seen.insert(id.dump()).second) continue;
      ++result.fetched;
      std::optional<HistoryRow> row = api_to_sqlite_row(m);
      auto day = per_day.find(utf8_substr(field(m, "matchDate"), 0, 10));
      if (day != per_day.end()) ++day->second.matches;
      if (row) {
        ids.insert(row->match_id);
        rows.push_back(std::move(*row));
        continue;
      }
      // An object that gives no row counts as no_score and marks its day unfinished; one that
      // still has a score also counts as unusable.
      ++result.no_score;
      if (parse_score(field(m, "sectionsNo999"))) ++unusable;
      if (day != per_day.end())
        ++day->second.unfinished;
      else
        unplaced_unfinished = true;
    }
    std::vector<FetchedDay> done_days;
    // Days are recorded only when the whole range was read; a stopped or capped read records none,
    // so its days are planned again next time.
    if (read.complete)
      for (auto& [d, rec] : per_day) {
        // A match without a score that names no day of the chunk holds back all of them.
        if (unplaced_unfinished) rec.unfinished = std::max(rec.unfinished, 1);
        done_days.push_back(rec);
      }
    // Days alone do not create a database: an update that finds nothing writes nothing.
    if (!rows.empty() || (!done_days.empty() && (stored_any || std::filesystem::exists(db, ec)))) {
      InterruptHold hold;
      // total takes whatever store_results reports for the latest chunk stored.
      result.total = store_results(rows, done_days, db);
      stored_any = true;
    }
    ++progress.chunks_done;
    progress.pages = result.pages;
    progress.stored = static_cast<int>(ids.size());
    progress.first = chunk_first;
    progress.last = chunk_last;
    if (options.progress) options.progress(progress);
    // A read cut short by a stop ends the loop here; a stop after a complete read is caught at the
    // top of the next chunk.
    if (!read.complete && options.stop && options.stop()) {
      result.stopped = true;
      break;
    }
    wait_for(0.8);
  }
  log_line(log, "官网返回 " + std::to_string(result.fetched) + " 条原始记录");
  log_line(log, "可入库完赛 " + std::to_string(ids.size()) + " 场，无比分 " + std::to_string(result.no_score) + " 场");
  if (unusable > 0) log_line(log, "  其中 " + std::to_string(unusable) + " 场有比分但编号、日期或主队名无效，已跳过");
  result.upserted = static_cast<int>(ids.size());  // rows sharing an id are one stored match
  result.sqlite = sqlite_status(db);
  // With nothing written, total falls back to the database count.
  if (ids.empty()) result.total = result.sqlite.count;
  if (result.stopped) log_line(log, "已按要求停止；已拉取的部分已入库，下次更新会接着拉取。");
  log_line(log, "本地历史库 " + std::to_string(result.sqlite.count) + " 场，日期 " + result.sqlite.date_min + " ~ " +
                    result.sqlite.date_max);
  log_line(log, "完成。");
  return result;
}

}  // namespace corvane
