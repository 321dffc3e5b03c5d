/*
 * Fetches the on-sale football match data of each play type from the official API, retrying and
 * switching to a fallback URL on the last attempt, or through a headless Chromium session, and
 * turns the answer into FeedMatch records. parse_match_data walks the value.matchInfoList groups,
 * _extract_match_info maps each match's pools into the labelled form the text code reads, and the
 * matches are sorted by start time. They are then filtered by a window counted from 11:00 today
 * and, optionally, by match number. fetch_concurrently runs one thread per play type;
 * fetch_via_api records the latest problem and sale-status texts under status_mutex_. League lists
 * are cached per play type, and the clock and sleep can be replaced through ScraperOptions.
 */
#include "feeds/football_data_scraper.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "base/hosts.h"
#include "base/logging.h"
#include "base/outside_text.h"
#include "feeds/chrome_driver.h"

namespace corvane {

namespace {

constexpr const char* BASE_PATH = "/gateway/jc/football/getMatchCalculatorV1.qry";
// fetch_via_api uses this path only on its final attempt.
constexpr const char* FALLBACK_PATH = "/gateway/uniform/football/getMatchCalculatorV1.qry";
constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
// Browser mode opens this page and polls for any element matching the selector below before it
// issues its request.
constexpr const char* SITE_PAGE_PATH = "/jc/jsq/zqhhgg/";
constexpr const char* PAGE_READY_SELECTOR = ".match-container, .game-list, table";
// A window of this many hours or more turns the time filter off.
constexpr int NO_TIME_LIMIT_HOURS = 72;
constexpr auto LEAGUE_CACHE_TTL = std::chrono::minutes(10);

constexpr size_t MESSAGE_MAX_BYTES = 2000;  // notices and error texts of the answer, as logged

std::shared_ptr<spdlog::logger> logger() { return get_logger("football_data_scraper"); }

// Null counts as scalar here, so callers that must reject null check it separately.
bool is_scalar(const ojson& v) { return !v.is_object() && !v.is_array(); }

// A field as text: absent, null, an object or a list reads as "" (not given), a
// text as itself, a number or flag as its JSON; cut to `max_bytes`.
std::string text_of(const ojson& obj, const char* key, size_t max_bytes = MAX_NAME_BYTES) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null() || !is_scalar(*it)) return "";
  if (it->is_string()) return cut_utf8(it->get_ref<const std::string&>(), max_bytes);
  // Numbers and flags are dumped as JSON, so 3 reads "3" and true reads "true".
  return it->dump();
}

// A value copied into a pool: absent gives "", and so does a nested value where
// odds belong (it would otherwise travel into every row and archive).
ojson value_or_empty(const ojson& obj, const char* key) {
  auto it = obj.find(key);
  // A null value is scalar and is returned as null; only an absent key or a nested value becomes
  // "".
  if (it == obj.end() || !is_scalar(*it)) return ojson("");
  if (it->is_string()) return cut_utf8(it->get_ref<const std::string&>());
  return *it;
}

bool non_empty_object(const ojson& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_object() && !it->empty();
}

// Python-like truth of a JSON value: null, false, 0, "", [] and {} are empty.
bool truthy(const ojson& v) {
  // Booleans are checked first, so false is falsy without relying on json_is_empty_value.
  if (v.is_boolean()) return v.get<bool>();
  return !json_is_empty_value(v);
}

// A whole number with an optional sign and leading zeros.
std::optional<long long> whole_number(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Refusing any further digit once n passes 10^12 keeps n*10+9 well inside long long.
    if (n > 1'000'000'000'000LL) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

// Single-match betting of a pool from poolList when the answer has no hadSingle/hhadSingle.
bool pool_single(const ojson& match, const char* pool_code) {
  auto it = match.find("poolList");
  if (it == match.end() || !it->is_array()) return false;
  for (const auto& entry : *it) {
    if (!entry.is_object() || text_of(entry, "poolCode") != pool_code) continue;
    auto single = entry.find("single");
    // The first entry with the pool code decides, and later entries for the same code are ignored.
    if (single == entry.end()) return false;
    return (single->is_number() && single->get<double>() == 1) || (single->is_string() && *single == "1");
  }
  return false;
}

// When the match has the key, only the text "1" is true (a numeric 1 is not), and poolList is not
// consulted.
bool single_flag(const ojson& match, const char* key, const char* pool_code) {
  auto it = match.find(key);
  if (it == match.end()) return pool_single(match, pool_code);
  return it->is_string() && *it == "1";
}

// Prints YYYY-MM-DD HH:MM, plus :SS when with_seconds is set; 32 bytes holds either form.
std::string time_text(std::chrono::local_seconds t, bool with_seconds) {
  auto days = std::chrono::floor<std::chrono::days>(t);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss hms{t - days};
  char buf[32];
  if (with_seconds)
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
  return buf;
}

// Rebuilds local wall-clock time from localtime_r fields, so comparisons with parsed match times
// happen in the same local reckoning.
std::chrono::local_seconds system_local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  using namespace std::chrono;
  local_days day{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                 static_cast<unsigned>(tm.tm_mday)};
  return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

// fetch_concurrently starts one worker thread per entry.
const std::vector<std::string> CONCURRENT_PLAY_TYPES = {"had", "crs", "ttg", "hafu", "mix"};

}  // namespace

std::optional<std::chrono::local_seconds> parse_local_datetime(const std::string& text) {
  // Exactly YYYY-MM-DD HH:MM:SS.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  // Every digit position is checked first, so the stoi calls below always see digits.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  auto num = [&](size_t pos, size_t len) { return std::stoi(text.substr(pos, len)); };
  using namespace std::chrono;
  year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))}, day{static_cast<unsigned>(num(8, 2))}};
  int h = num(11, 2), m = num(14, 2), s = num(17, 2);
  // A day past the month's end, hour 24 or minute 60 all give nullopt.
  if (!ymd.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return local_days{ymd} + hours{h} + minutes{m} + seconds{s};
}

std::string format_local_seconds(std::chrono::local_seconds t, bool with_seconds) { return time_text(t, with_seconds); }

const std::vector<PlayType>& FootballDataScraper::play_types() {
  // The final mix entry doubles as the fallback for unknown keys in play_type.
  static const std::vector<PlayType> types = {
      {"had", "胜平负/让球胜平负", "胜平负", "had,hhad"},
      {"crs", "比分", "比分", "crs"},
      {"ttg", "总进球数", "总进球", "ttg"},
      {"hafu", "半全场胜平负", "半全场", "hafu"},
      {"mix", "混合过关", "混合过关", "had,hhad,crs,ttg,hafu"},
  };
  return types;
}

const PlayType& FootballDataScraper::play_type(const std::string& key) {
  for (const auto& t : play_types())
    if (t.key == key) return t;
  // An unknown key silently maps to the mixed-pass entry, so the request asks for every pool.
  return play_types().back();
}

// Both URLs are rebuilt from api_host on each call.
std::string FootballDataScraper::BASE_API_URL() { return api_host() + BASE_PATH; }
std::string FootballDataScraper::FALLBACK_API_URL() { return api_host() + FALLBACK_PATH; }

FootballDataScraper::FootballDataScraper() : FootballDataScraper(ScraperOptions{}) {}

FootballDataScraper::FootballDataScraper(ScraperOptions options) : options_(std::move(options)) {
  logger();  // sets logging up when nothing has yet
  headers = {
      {"User-Agent", USER_AGENT}, {"Accept", "application/json, text/plain, */*"}, {"Referer", site_host() + "/"}};
  // Seeds an empty league list for each play type; an empty list never counts as a cache hit.
  for (const auto& t : play_types()) _cached_leagues[t.key] = {};
}

void FootballDataScraper::wait(double seconds) const {
  // An injected sleep replaces the real one when options_.sleep is set.
  if (options_.sleep)
    options_.sleep(seconds);
  else
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::chrono::local_seconds FootballDataScraper::now() const {
  return options_.now ? options_.now() : system_local_now();
}

std::optional<std::string> FootballDataScraper::get_sale_status() const {
  // Returns a copy under the lock because fetch threads write this field concurrently.
  std::lock_guard lock(status_mutex_);
  return _last_sale_status;
}

std::string FootballDataScraper::_build_api_url(const std::string& key, bool use_fallback) const {
  // The pool code goes into the query as is, e.g. "had,hhad" for the had play type.
  return (use_fallback ? FALLBACK_API_URL() : BASE_API_URL()) + "?poolCode=" + play_type(key).pool_code + "&channel=c";
}

std::string FootballDataScraper::last_fetch_problem() const {
  std::lock_guard lock(status_mutex_);
  return _last_fetch_problem;
}

// Makes up to max_retries attempts and returns the parsed answer on the first success. Network
// failures, non-200 statuses and unsuccessful envelopes retry, while unparseable JSON stops at
// once. A max_retries of zero or less sends nothing and returns nullopt.
std::optional<ojson> FootballDataScraper::fetch_via_api(const std::string& key, int max_retries) {
  auto log = logger();
  const PlayType& type = play_type(key);
  // Stores the latest problem text under the lock; a success resets it to "".
  auto problem = [this](std::string text) {
    std::lock_guard lock(status_mutex_);
    _last_fetch_problem = std::move(text);
  };
  for (int k = 0; k < max_retries; ++k) {
    bool last = k == max_retries - 1;
    // With max_retries 3, attempts 1 and 2 use the base URL and wait 2 and 4 seconds after
    // failing, and attempt 3 uses the fallback URL with no wait afterwards.
    int w = 2 * (k + 1);
    auto wait_if_more = [&] {
      if (!last) wait(w);
    };
    log->info("正在获取[{}]数据 (尝试 {}/{})...", type.name, k + 1, max_retries);
    HttpRequest request;
    request.url = _build_api_url(key, last);
    request.headers = headers;
    request.timeout = options_.request_timeout;
    HttpResponse response = http_get(request);

    // Any unanswered response records its failure text before the cases below choose how to log
    // and retry.
    if (!response.answered()) problem(http_failure_text(response));
    if (response.failure == HttpFailure::timeout) {
      log->warn("请求超时 (尝试 {}/{})", k + 1, max_retries);
      wait_if_more();
      continue;
    }
    if (response.failure == HttpFailure::connection) {
      log->error("网络连接失败，请检查网络");
      wait_if_more();
      continue;
    }
    if (!response.answered()) {  // too large, a refused redirect, anything else
      log->error("获取数据出错: {}", response.error);
      wait_if_more();
      continue;
    }
    if (response.status != 200) problem("官网返回 " + http_status_text(response.status));
    // A 429 waits even on the final attempt before the loop ends with nullopt.
    if (response.status == 429) {
      log->warn("请求过于频繁，等待 {} 秒后重试...", w);
      wait(w);
      continue;
    }
    if (response.status != 200) {
      log->error("API请求失败，状态码：{}", response.status);
      wait_if_more();
      continue;
    }
    std::optional<ojson> answer = response.json();
    // A body that is not usable JSON returns immediately without spending the remaining attempts.
    if (!answer) {
      problem(response.json_too_deep() ? "返回的 JSON 嵌套超过 " + std::to_string(JSON_MAX_DEPTH) + " 层，不予采用"
                                       : "返回内容不是 JSON");
      if (response.json_too_deep()) log->error("API返回数据嵌套超过 {} 层，不予采用", JSON_MAX_DEPTH);
      log->error("API返回数据格式异常");
      return std::nullopt;
    }
    bool success = false;
    if (answer->is_object()) {
      auto code = answer->find("code");
      auto value = answer->find("value");
      success =
          (code != answer->end() && code->is_string() && *code == "0") || (value != answer->end() && truthy(*value));
    }
    if (success) {
      problem("");
      log->info("[{}]数据获取成功", type.name);
      const ojson& value = (*answer)["value"];
      if (value.is_object()) {
        auto vtools = value.find("vtoolsConfig");
        if (vtools != value.end() && vtools->is_object() && !vtools->empty()) {
          // The offline notice is preferred over the online one. The stored status changes only
          // when a notice is found, so an earlier one otherwise stays.
          std::string notice = text_of(*vtools, "offLineStopMessage", MESSAGE_MAX_BYTES);
          if (notice.empty()) notice = text_of(*vtools, "onLineStopMessage", MESSAGE_MAX_BYTES);
          if (!notice.empty()) {
            {
              std::lock_guard lock(status_mutex_);
              _last_sale_status = notice;
            }
            log->info("[{}]竞彩销售状态: {}", type.name, notice);
          }
        }
      }
      return answer;
    }
    // The official envelope names its text errorMessage; message is read first.
    std::string message = answer->is_object() ? text_of(*answer, "message", MESSAGE_MAX_BYTES) : "";
    if (message.empty() && answer->is_object()) message = text_of(*answer, "errorMessage", MESSAGE_MAX_BYTES);
    // The envelope's own message is kept as the problem text, and the loop retries like any other
    // failure.
    problem("官网返回异常: " + (message.empty() ? std::string("未知错误") : message));
    log->error("API返回异常: {}", message.empty() ? "未知错误" : message);
    wait_if_more();
  }
  return std::nullopt;
}

// Throws for a non-object, which parse_match_data catches per match. Returns nullopt when either
// team name is empty, and logs a warning only when that name is a nested value.
std::optional<FeedMatch> FootballDataScraper::_extract_match_info(const ojson& match) const {
  if (!match.is_object()) throw std::runtime_error("比赛数据不是对象: " + cut_utf8(match.dump()));
  FeedMatch m;
  m.home_team = text_of(match, "homeTeamAbbName");
  m.away_team = text_of(match, "awayTeamAbbName");
  if (m.home_team.empty() || m.away_team.empty()) {
    for (const char* key : {"homeTeamAbbName", "awayTeamAbbName"}) {
      auto it = match.find(key);
      if (it != match.end() && !is_scalar(*it))
        logger()->warn("跳过比赛 {}: {} 不是文字", text_of(match, "matchNumStr"), key);
    }
    return std::nullopt;
  }
  m.match_num = text_of(match, "matchNumStr");
  m.league = text_of(match, "leagueAbbName");
  m.match_date = text_of(match, "matchDate");
  std::string time = text_of(match, "matchTime");
  // match_time keeps the first five characters ("19:35:00" becomes "19:35"), while match_datetime
  // keeps the full time for sorting and for parse_local_datetime.
  m.match_time = time.substr(0, 5);
  // With no date or time this becomes " " or a partial text, which fails to parse and is therefore
  // kept by the time filter.
  m.match_datetime = m.match_date + " " + time;
  m.home_rank = text_of(match, "homeRank");
  m.away_rank = text_of(match, "awayRank");
  m.single_had = single_flag(match, "hadSingle", "HAD");
  m.single_hhad = single_flag(match, "hhadSingle", "HHAD");

  // The source keys h, d and a become win, draw and lose; a missing source key gives "".
  if (non_empty_object(match, "had")) {
    const ojson& src = match["had"];
    m.had = ojson::object();
    m.had["win"] = value_or_empty(src, "h");
    m.had["draw"] = value_or_empty(src, "d");
    m.had["lose"] = value_or_empty(src, "a");
  }
  if (non_empty_object(match, "hhad")) {
    const ojson& src = match["hhad"];
    m.hhad = ojson::object();
    m.hhad["win"] = value_or_empty(src, "h");
    m.hhad["draw"] = value_or_empty(src, "d");
    m.hhad["lose"] = value_or_empty(src, "a");
    m.hhad["goal_line"] = value_or_empty(src, "goalLine");
  }
  if (non_empty_object(match, "ttg")) {
    const ojson& src = match["ttg"];
    m.ttg = ojson::object();
    // s0 to s7 become "0" to "7". Only keys present in the source are copied, so absent counts
    // later show "-" or are skipped.
    for (int i = 0; i <= 7; ++i) {
      std::string key = "s" + std::to_string(i);
      if (src.contains(key)) m.ttg[std::to_string(i)] = value_or_empty(src, key.c_str());
    }
  }
  if (non_empty_object(match, "crs")) m.crs = _parse_score_odds(match["crs"]);
  if (non_empty_object(match, "hafu")) {
    // All nine labels are always written, in the same order as HAFU_LABELS in the text code.
    static const std::pair<const char*, const char*> labels[] = {{"胜-胜", "hh"}, {"胜-平", "hd"}, {"胜-负", "ha"},
                                                                 {"平-胜", "dh"}, {"平-平", "dd"}, {"平-负", "da"},
                                                                 {"负-胜", "ah"}, {"负-平", "ad"}, {"负-负", "aa"}};
    const ojson& src = match["hafu"];
    m.hafu = ojson::object();
    for (const auto& [label, key] : labels) m.hafu[label] = value_or_empty(src, key);
  }
  return m;
}

// Turns keys like "s01s02" into "1:2", dropping leading zeros. Falsy or nested values are skipped,
// and two keys naming the same score leave the later value.
ojson FootballDataScraper::_parse_score_odds(const ojson& crs) {
  ojson out = ojson::object();
  if (!crs.is_object()) return out;
  for (const auto& [key, value] : crs.items()) {
    // Requires a leading 's' and a second 's', so keys such as "sw" never reach the split.
    if (key.empty() || key[0] != 's' || key.find('s', 1) == std::string::npos || !truthy(value) || !is_scalar(value))
      continue;
    std::vector<std::string> parts;
    std::string rest = key.substr(1);
    size_t start = 0;
    for (size_t pos; (pos = rest.find('s', start)) != std::string::npos; start = pos + 1)
      parts.push_back(rest.substr(start, pos - start));
    parts.push_back(rest.substr(start));
    // "s1s2s3" splits into three parts and is skipped, and a part that is not a whole number is
    // skipped below.
    if (parts.size() != 2) continue;
    auto home = whole_number(parts[0]);
    auto away = whole_number(parts[1]);
    if (!home || !away) continue;
    out[std::to_string(*home) + ":" + std::to_string(*away)] = value;
  }
  return out;
}

// Returns an empty list when value.matchInfoList is missing or empty. A malformed group or list
// ends the walk but keeps the matches collected so far, while a failing single match only skips
// that match.
std::vector<FeedMatch> FootballDataScraper::parse_match_data(const ojson& answer) const {
  auto log = logger();
  const ojson* list = nullptr;
  if (answer.is_object()) {
    auto value = answer.find("value");
    if (value != answer.end() && value->is_object()) {
      auto it = value->find("matchInfoList");
      if (it != value->end() && !json_is_empty_value(*it)) list = &*it;
    }
  }
  if (!list) {
    log->warn("未找到比赛数据");
    return {};
  }
  std::vector<FeedMatch> matches;
  try {
    if (!list->is_array()) throw std::runtime_error("matchInfoList 不是列表");
    for (const auto& group : *list) {
      if (!group.is_object()) throw std::runtime_error("比赛日分组不是对象");
      auto subs = group.find("subMatchList");
      // A missing or null subMatchList is a day group with nothing on sale.
      if (subs == group.end() || subs->is_null()) continue;
      if (!subs->is_array()) throw std::runtime_error("subMatchList 不是列表");
      for (const auto& match : *subs) {
        try {
          if (auto m = _extract_match_info(match)) matches.push_back(std::move(*m));
        } catch (const std::exception& e) {
          log->warn("解析单场比赛失败: {}", e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    log->error("解析比赛数据失败: {}", e.what());
  }
  // Sorting the zero-padded datetime text as strings gives chronological order, and matches with
  // equal times keep the answer's order.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const FeedMatch& a, const FeedMatch& b) { return a.match_datetime < b.match_datetime; });
  log->info("共解析 {} 场比赛", matches.size());
  return matches;
}

std::chrono::local_seconds FootballDataScraper::_get_time_range_deadline(int hours) const {
  // The window starts at 11:00 on the current day even before 11:00. At 09:00 with hours 24, the
  // deadline is 11:00 tomorrow.
  auto today = std::chrono::floor<std::chrono::days>(now());
  auto start = today + std::chrono::hours(11);
  auto deadline = start + std::chrono::hours(hours);
  logger()->info("时间范围计算：起始点 {} + {}小时 = 截止时间 {}", time_text(start, false), hours,
                 time_text(deadline, false));
  return deadline;
}

std::vector<FeedMatch> FootballDataScraper::_filter_matches_by_time(const std::vector<FeedMatch>& matches,
                                                                    int hours) const {
  // The matches are returned as an unchanged copy when the window is at least 72 hours.
  if (hours >= NO_TIME_LIMIT_HOURS) return matches;
  auto log = logger();
  auto deadline = _get_time_range_deadline(hours);
  log->info("时间范围过滤：截止时间 {}", time_text(deadline, false));
  log->info("时间范围过滤开始：截止时间 {}", time_text(deadline, false));
  std::vector<FeedMatch> kept;
  for (const auto& m : matches) {
    const std::string num = m.match_num.empty() ? "未知" : m.match_num;
    const std::string& text = m.match_datetime;
    // Matches with missing or unparseable times are kept instead of being dropped.
    if (text.empty()) {
      log->warn("比赛 {} 没有时间信息，保留", num);
      kept.push_back(m);
      continue;
    }
    auto when = parse_local_datetime(text);
    if (!when) {
      log->warn("无法解析比赛时间 {}: {}, 错误: 时间格式应为 YYYY-MM-DD HH:MM:SS", num, text);
      kept.push_back(m);
      continue;
    }
    // The deadline itself is inclusive.
    if (*when <= deadline) {
      log->debug("保留比赛 {}: {} vs {} ({})", num, m.home_team, m.away_team, text);
      kept.push_back(m);
    } else {
      log->info("过滤掉超时比赛 {}: {} vs {} ({})", num, m.home_team, m.away_team, text);
    }
  }
  log->info("时间范围过滤：原始{}场，过滤后{}场", matches.size(), kept.size());
  return kept;
}

// Serves the cache only when not forced, filled, non-empty and younger than LEAGUE_CACHE_TTL.
// Empty results are never cached, so they refetch on each call. Any exception gives an empty list.
std::vector<std::string> FootballDataScraper::get_available_leagues(const std::string& key, bool force_refresh) {
  auto log = logger();
  try {
    auto filled = _leagues_cache_time.find(key);
    auto cached = _cached_leagues.find(key);
    if (!force_refresh && filled != _leagues_cache_time.end() && cached != _cached_leagues.end() &&
        !cached->second.empty() && now() - filled->second < LEAGUE_CACHE_TTL) {
      log->info("使用缓存的赛事列表（{}）：{}个赛事", key, cached->second.size());
      return cached->second;
    }
    log->info("从竞彩网获取{}玩法的赛事列表...", key);
    auto answer = fetch_via_api(key);
    if (!answer) {
      log->warn("获取{}玩法数据失败，返回空列表", key);
      return {};
    }
    auto matches = parse_match_data(*answer);
    if (matches.empty()) {
      log->warn("{}玩法无比赛数据", key);
      return {};
    }
    std::vector<std::string> leagues;
    for (const auto& m : matches)
      if (!m.league.empty()) leagues.push_back(m.league);
    std::sort(leagues.begin(), leagues.end());
    // Sorting before std::unique is required, because unique only removes adjacent duplicates.
    leagues.erase(std::unique(leagues.begin(), leagues.end()), leagues.end());
    _cached_leagues[key] = leagues;
    _leagues_cache_time[key] = now();
    log->info("成功获取{}玩法的赛事列表：{}个赛事", key, leagues.size());
    return leagues;
  } catch (const std::exception& e) {
    log->error("获取赛事列表失败：{}", e.what());
    return {};
  }
}

std::pair<std::string, std::vector<FeedMatch>> FootballDataScraper::_fetch_single_play_type(
    const std::string& key, int hours, const std::set<std::string>& filter_match_nums) {
  auto log = logger();
  const PlayType& type = play_type(key);
  try {
    auto answer = fetch_via_api(key);
    if (!answer) {
      log->warn("获取[{}]数据失败", type.name);
      return {key, {}};
    }
    auto matches = parse_match_data(*answer);
    if (matches.empty()) {
      log->info("[{}]当前无在售比赛", type.name);
      return {key, {}};
    }
    size_t original = matches.size();
    auto kept = _filter_matches_by_time(matches, hours);
    if (!filter_match_nums.empty()) {
      std::erase_if(kept, [&](const FeedMatch& m) { return !filter_match_nums.count(m.match_num); });
    }
    if (!kept.empty())
      log->info("[{}]获取成功，共{}场（原始{}场）", type.name, kept.size(), original);
    else
      log->info("[{}]在{}小时范围内无比赛", type.name, hours);
    return {key, kept};
  } catch (const std::exception& e) {
    log->error("获取[{}]数据异常: {}", type.name, e.what());
    return {key, {}};
  }
}

std::vector<std::pair<std::string, std::vector<FeedMatch>>> FootballDataScraper::fetch_concurrently(
    const std::set<std::string>& filter_match_nums, int hours) {
  auto log = logger();
  std::mutex done_mutex;
  std::vector<std::pair<std::string, std::vector<FeedMatch>>> done;
  std::vector<std::thread> workers;
  for (const auto& key : CONCURRENT_PLAY_TYPES) {
    workers.emplace_back([&, key] {
      try {
        auto result = _fetch_single_play_type(key, hours, filter_match_nums);
        std::lock_guard lock(done_mutex);
        if (!result.second.empty()) done.push_back(std::move(result));
      } catch (const std::exception& e) {
        log->error("处理[{}]时出错: {}", key, e.what());
      }
    });
  }
  for (auto& w : workers) w.join();
  log->info("并发获取完成，共获取{}种玩法数据", done.size());
  return done;
}

std::vector<std::pair<std::string, std::vector<FeedMatch>>> FootballDataScraper::fetch_all_play_types(int hours) {
  logger()->info("开始并发获取所有5种玩法数据（时间范围：{}小时）...", hours);
  return fetch_concurrently({}, hours);
}

std::vector<std::pair<std::string, std::vector<FeedMatch>>> FootballDataScraper::fetch_all_play_types_for_matches(
    const std::vector<FeedMatch>& matches, int hours) {
  logger()->info("基于筛选后的 {} 场比赛并发获取5种玩法数据（时间范围：{}小时）...", matches.size(), hours);
  std::set<std::string> nums;
  for (const auto& m : matches)
    if (!m.match_num.empty()) nums.insert(m.match_num);
  return fetch_concurrently(nums, hours);
}

// Uses the system chromedriver and Chromium; a configured path is the only candidate for its
// program. After the page shows a ready element and settles, a synchronous XMLHttpRequest inside
// the page fetches the base API URL. A non-200 status yields nullopt.
std::optional<ojson> FootballDataScraper::fetch_via_browser(const std::string& key) {
  auto log = logger();
  const PlayType& type = play_type(key);
  std::string driver =
      options_.chromedriver_path.empty() ? find_program({"chromedriver"}) : find_program({options_.chromedriver_path});
  std::string chrome = options_.chromium_path.empty()
                           ? find_program({"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"})
                           : find_program({options_.chromium_path});
  if (driver.empty() || chrome.empty()) {
    log->error("未安装浏览器驱动（需要系统的 chromedriver 与 Chromium），无法使用浏览器模式");
    return std::nullopt;
  }
  // Drivers are never downloaded at run time: the system's chromedriver is the only one used.
  log->warn("ChromeDriver自动管理不可用（不在运行时下载驱动），使用系统ChromeDriver: {}", driver);
  try {
    log->info("正在启动Chrome浏览器(headless模式)...");
    std::string user_agent;
    // When several User-Agent headers exist, the last one wins.
    for (const auto& [name, value] : headers)
      if (name == "User-Agent") user_agent = value;
    std::vector<std::string> args = {"--headless=new",
                                     "--disable-dev-shm-usage",
                                     "--disable-gpu",
                                     "--window-size=1920,1080",
                                     "--disable-blink-features=AutomationControlled",
                                     "--user-agent=" + user_agent,
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--no-first-run"};
    // Chromium refuses to start as root with its sandbox; elsewhere the sandbox stays on.
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    ChromeDriverSession session(driver, chrome, args);
    session.navigate(site_host() + SITE_PAGE_PATH);
    // The steady clock keeps the page wait unaffected by wall-clock changes.
    auto until = std::chrono::steady_clock::now() + options_.page_wait;
    while (!session.has_element(PAGE_READY_SELECTOR)) {
      // This throw is caught below and turns into nullopt.
      if (std::chrono::steady_clock::now() >= until) throw std::runtime_error("等待页面加载超时");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    wait(options_.page_settle_seconds);
    static const char* script =
        "var xhr = new XMLHttpRequest();"
        "xhr.open('GET', arguments[0], false);"
        "xhr.setRequestHeader('Accept', 'application/json, text/plain, */*');"
        "xhr.send(null);"
        "return xhr.status === 200 ? xhr.responseText : null;";
    // The URL reaches the script as arguments[0]; a non-200 status comes back as JSON null.
    ojson text = session.execute(script, ojson::array({_build_api_url(key, false)}));
    std::optional<ojson> result;
    if (text.is_string()) {
      result = parse_json_text(text.get_ref<const std::string&>());
      // Text that is not JSON is an error, while a null answer only gives the warning below.
      if (!result) throw std::runtime_error("页面返回的数据不是 JSON");
    }
    if (result)
      log->info("浏览器模式获取[{}]数据成功", type.name);
    else
      log->warn("浏览器模式未获取到[{}]数据", type.name);
    return result;
  } catch (const std::exception& e) {
    log->error("浏览器模式获取数据失败: {}", e.what());
    return std::nullopt;
  }
}

}  // namespace corvane
