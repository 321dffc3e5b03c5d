/*
 * Pairs each traditional-pool match with at most one Jingcai on-sale record and copies that
 * record's pools into it. enrich_ctzc_matches_with_jc_odds fetches the list once. match_one_ctzc
 * then picks a record by team names and kick-off distance, and apply_jc_odds copies the pools,
 * sets the _jc_* keys and asks detect_kickoff_shift for a delay note. Times from both sources
 * become NaiveDateTime, a plain second count without a zone, so kick-offs compare by subtraction.
 * A record paired by names alone carries _matched_as_delay, and that key later forces a delay
 * note.
 */
#include "feeds/ctzc_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/json_values.h"
#include "base/logging.h"
#include "base/text.h"
#include "feeds/ctzc_matching_detail.h"
#include "feeds/jczq_mix_matches.h"
#include "feeds/market_lines_detail.h"
#include "names/team_name_normalizer.h"

namespace corvane {

const char* const DELAY_PURCHASE_RULE = "比赛延迟时竞彩会改开赛时间；只要仍有赔率即可继续购买，改期前已出票仍然有效。";

namespace {

// Distance given when either kick-off is missing: such a pair still passes the window but sorts
// behind every timed candidate.
constexpr double NO_TIME_DISTANCE = 1000000000.0;
// A runner-up further than this (12 h) from the traditional kick-off never makes the pairing
// ambiguous.
constexpr double AMBIGUOUS_WITHIN = 43200.0;
// Ambiguity also needs the two best distances to lie within this (1 h) of each other.
constexpr double AMBIGUOUS_GAP = 3600.0;

std::shared_ptr<spdlog::logger> logger() { return get_logger("ctzc_jc_odds_bridge"); }

// Days from 1970-01-01 to a proleptic Gregorian date, counting years from March so that February's
// leap day falls at the year's end; e.g. 1970-01-01 gives y=1969, era 4, yoe 369, doy 306, doe
// 135080, and 4*146097+135080-719468 = 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of days_from_civil: splits a day count into 400-year eras, then into the year, the
// March-based day of year and the month; m and d are written through the references.
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly `text` against "Y-m-d[ H:M[:S]]" (fields = 3, 5 or 6): a year of
// four digits, the other fields of one or two digits, as strptime accepts them.
std::optional<NaiveDateTime> read_fields(std::string_view text, int fields) {
  // Separator expected before each field after the first, so "2024-3-5 9:07" reads with fields =
  // 5.
  static const char seps[] = {'-', '-', ' ', ':', ':'};
  int values[6] = {0, 0, 0, 0, 0, 0};
  size_t at = 0;
  for (int f = 0; f < fields; ++f) {
    if (f > 0) {
      if (at >= text.size() || text[at] != seps[f - 1]) return std::nullopt;
      ++at;
    }
    size_t start = at;
    // Digits are taken greedily up to the field's limit, so "2024-031-05" stops the month at "03"
    // and then fails on the '1' where '-' is needed.
    size_t max_digits = f == 0 ? 4 : 2;
    while (at < text.size() && at - start < max_digits && text[at] >= '0' && text[at] <= '9')
      values[f] = values[f] * 10 + (text[at++] - '0');
    if (at == start || (f == 0 && at - start != 4)) return std::nullopt;
  }
  // Trailing text fails the read; parse_dt first cuts the string to the layout's length.
  if (at != text.size()) return std::nullopt;
  const int y = values[0], mo = values[1], d = values[2], h = values[3], mi = values[4], s = values[5];
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  if (d > month_days[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return std::nullopt;
  // Only the date is checked against month lengths; seconds may reach 61.
  if (h > 23 || mi > 59 || s > 61) return std::nullopt;
  return NaiveDateTime{days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600LL +
                       mi * 60LL + s};
}

// `obj[k1] or obj[k2]` as text ("" when neither is a non-empty text).
std::string text_of(const ojson& obj, const char* k1, const char* k2) {
  ojson v = first_of(obj, k1, k2);
  return v.is_string() ? v.get<std::string>() : "";
}

bool is_true(const ojson& obj, const char* key) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

bool nonempty_map(const ojson& obj, const char* key) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  return it != obj.end() && it->is_object() && !it->empty();
}

// Any exception from the normalizer falls back to the trimmed text, so one odd name does not abort
// the matching.
std::string normalized_or_trimmed(const std::string& trimmed) {
  try {
    return normalize_team_name(trimmed);
  } catch (const std::exception&) {
    return trimmed;
  }
}

}  // namespace

ojson to_json(const CtzcCounters& c) {
  ojson j = ojson::object();
  j["matched"] = c.matched;
  j["jc_total"] = c.jc_total;
  j["delayed"] = c.delayed;
  return j;
}

std::string NaiveDateTime::format(const char* layout) const {
  // Floor division, so times before 1970 land on the previous day: secs = -1 gives days = -1 and
  // rest = 86399, i.e. 23:59.
  long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  const int rest = static_cast<int>(secs - days * 86400);
  int y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  // Only this exact layout gives a bare date; any other layout string gets the date with hours and
  // minutes.
  if (std::string_view(layout) == "%Y-%m-%d")
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", y, m, d, rest / 3600, rest % 3600 / 60);
  return buf;
}

// Drops spaces, middle dots, dots, hyphens, underscores and every "FC"/"fc" substring, so "FC
// Bayern" becomes "Bayern".
std::string compact_name(std::string_view name) {
  std::string s = strip_unicode(name);
  for (const char* piece : {" ", "·", ".", "-", "_", "FC", "fc"}) s = replace_all(s, piece, "");
  return s;
}

// Applies looser and looser tests: trimmed equality, then normalized equality, then compacted
// equality, then containment of one compacted name in the other when both have at least two code
// points. A one-character name therefore never matches by containment, and an empty side is never
// the same.
bool names_same(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  const std::string ta = strip_unicode(a), tb = strip_unicode(b);
  if (ta == tb) return true;
  const std::string na = normalized_or_trimmed(ta), nb = normalized_or_trimmed(tb);
  if (na == nb) return true;
  const std::string ca = compact_name(na), cb = compact_name(nb);
  // Compaction can leave nothing, as for a name made only of separators; two empty results do not
  // count as a match.
  if (!ca.empty() && ca == cb) return true;
  return codepoint_count(ca) >= 2 && codepoint_count(cb) >= 2 &&
         (ca.find(cb) != std::string::npos || cb.find(ca) != std::string::npos);
}

std::optional<NaiveDateTime> parse_dt(std::string_view text) {
  const std::string s = strip_unicode(text);
  if (s.empty()) return std::nullopt;
  // Longest layout first: "2024-03-05 20:00" fails the 19-character six-field read because no
  // seconds follow, then succeeds as 16/5. Text longer than a layout, such as fractional seconds,
  // is cut off by utf8_substr.
  const std::pair<size_t, int> layouts[] = {{19, 6}, {16, 5}, {10, 3}};
  for (auto [chars, fields] : layouts)
    if (auto dt = read_fields(utf8_substr(s, 0, chars), fields)) return dt;
  return std::nullopt;
}

std::optional<NaiveDateTime> ctzc_kickoff(const ojson& ctzc) { return parse_dt(json_str(ctzc, "startTime")); }

std::optional<NaiveDateTime> jc_kickoff(const ojson& jc) {
  // The full datetime comes first, then date plus time, then the date alone, which yields a
  // date-only value.
  if (auto dt = parse_dt(strip_unicode(json_str(jc, "match_datetime")))) return dt;
  const std::string date = json_str(jc, "match_date"), time = json_str(jc, "match_time");
  if (!date.empty() && !time.empty())
    if (auto dt = parse_dt(date + " " + time)) return dt;
  if (!date.empty()) return parse_dt(date);
  return std::nullopt;
}

std::pair<bool, double> time_ok(const std::optional<NaiveDateTime>& ctzc_dt,
                                const std::optional<NaiveDateTime>& jc_dt) {
  if (!ctzc_dt || !jc_dt) return {true, NO_TIME_DISTANCE};
  // A date-only traditional time is measured from noon of that day: "2024-03-05" against a Jingcai
  // "2024-03-06 20:00" gives 32 h = 115200 s, inside the 48 h window. A real midnight kick-off
  // also counts as date-only here.
  long long reference = ctzc_dt->date_only() ? ctzc_dt->secs + 12 * 3600 : ctzc_dt->secs;
  double distance = std::fabs(static_cast<double>(jc_dt->secs - reference));
  return {distance <= MAX_HOURS * 3600.0, distance};
}

bool jc_has_odds(const ojson& jc) {
  if (had_triple(json_member(jc, "had"))) return true;
  const ojson& hhad = json_member(jc, "hhad");
  if (hhad.is_object()) {
    auto w = odds_float(first_of(hhad, "win", "h"));
    if (w && *w != 0.0) return true;
  }
  return nonempty_map(jc, "crs") || nonempty_map(jc, "ttg") || nonempty_map(jc, "hafu");
}

std::optional<ojson> match_one_ctzc(const ojson& ctzc, const std::vector<ojson>& jc_list) {
  const std::string home = json_str(ctzc, "homeTeam"), away = json_str(ctzc, "awayTeam");
  const auto ctzc_dt = ctzc_kickoff(ctzc);
  std::vector<const ojson*> by_name;
  std::vector<std::pair<double, const ojson*>> timed;
  // Both names must match. Name matches outside the time window stay in by_name, where only the
  // delay fallback uses them.
  for (const ojson& jc : jc_list) {
    if (!names_same(text_of(jc, "home_team", "homeTeam"), home) ||
        !names_same(text_of(jc, "away_team", "awayTeam"), away))
      continue;
    by_name.push_back(&jc);
    auto [inside, distance] = time_ok(ctzc_dt, jc_kickoff(jc));
    if (inside) timed.emplace_back(distance, &jc);
  }
  if (!timed.empty()) {
    // The sort is stable, so equal distances keep the Jingcai list order and the earlier record
    // wins.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Distances of 1800 s and 3000 s are ambiguous (the second is under 12 h and the gap of 1200 s
    // is under 1 h). Distances of 0 s and 7200 s are not, and the closer record is taken.
    if (timed.size() >= 2 && timed[1].first < AMBIGUOUS_WITHIN && timed[1].first - timed[0].first < AMBIGUOUS_GAP) {
      logger()->warn("传统足彩对照竞彩出现歧义，已跳过: {} vs {}", home, away);
      return std::nullopt;
    }
    return *timed[0].second;
  }
  // Reached only when every name match had both times and all of them lay beyond the window. A
  // single such match with odds is taken as an official postponement and is marked on a copy, so
  // jc_list stays unchanged.
  if (by_name.size() == 1 && jc_has_odds(*by_name[0])) {
    ojson copy = *by_name[0];
    copy["_matched_as_delay"] = true;
    logger()->info("传统足彩对照竞彩: {} vs {} 按延迟改期对齐", home, away);
    return copy;
  }
  return std::nullopt;
}

std::optional<std::string> detect_kickoff_shift(const ojson& ctzc, const ojson& jc, bool forced) {
  const auto c = ctzc_kickoff(ctzc);
  const auto j = jc_kickoff(jc);
  if (c && j) {
    // A date-only traditional time compares calendar days only, since no hour is known.
    if (c->date_only()) {
      if (c->format("%Y-%m-%d") != j->format("%Y-%m-%d"))
        return "官方已改开赛时间：传统足彩日期 " + c->format("%Y-%m-%d") + " → 竞彩 " + j->format("%Y-%m-%d %H:%M");
    } else {
      // Signed difference: 20:00 moved to 23:00 gives +3 h, which is at least SHIFT_HOURS and
      // reads as a postponement; a negative value reads as an advance.
      double hours = static_cast<double>(j->secs - c->secs) / 3600.0;
      if (std::fabs(hours) >= SHIFT_HOURS)
        return std::string("官方已") + (hours > 0 ? "推迟" : "提前") + "开赛：" + c->format("%Y-%m-%d %H:%M") + " → " +
               j->format("%Y-%m-%d %H:%M");
    }
  }
  // A forced pair gets a note even when the times show no shift or are missing, so a pairing by
  // names only is always reported as delayed.
  if (forced) {
    std::string note = "队名唯一对齐且时间超48小时，按延迟改期处理";
    if (j) note += " 竞彩现开赛 " + j->format("%Y-%m-%d %H:%M");
    return note;
  }
  return std::nullopt;
}

void apply_jc_odds(ojson& ctzc, const ojson& jc, bool overwrite_spf) {
  ojson pools = ojson::array();
  const auto triple = had_triple(json_member(jc, "had"));
  // The win/draw/loss triple is handled before the correct-score pool, so the odds derived below
  // are used only when no triple exists.
  if (triple) {
    ctzc["had"] = to_json(*triple);
    if (overwrite_spf) {
      ctzc["winOdds"] = triple->win;
      ctzc["drawOdds"] = triple->draw;
      ctzc["loseOdds"] = triple->lose;
      ctzc["_odds_source"] = "jczq";
    }
    pools.push_back("HAD");
  }
  const ojson& hhad = json_member(jc, "hhad");
  if (hhad.is_object() && !json_is_empty_value(first_of(hhad, "win", "h"))) {
    ojson copy = ojson::object();
    copy["win"] = first_of(hhad, "win", "h");
    copy["draw"] = first_of(hhad, "draw", "d");
    copy["lose"] = first_of(hhad, "lose", "a");
    copy["goal_line"] = first_of(hhad, "goal_line", "goalLine");
    // The goal line is read before copy is moved into ctzc; it reaches the top level only when it
    // is present and is not an empty text.
    const ojson line = copy["goal_line"];
    ctzc["hhad"] = std::move(copy);
    if (!line.is_null() && line != "") ctzc["goal_line"] = line;
    pools.push_back("HHAD");
  }
  if (nonempty_map(jc, "crs")) {
    ctzc["crs"] = jc.at("crs");
    pools.push_back("CRS");
    if (overwrite_spf && !triple) {
      if (auto derived = derive_wdl_from_crs(jc.at("crs"))) {
        ctzc["winOdds"] = derived->win;
        ctzc["drawOdds"] = derived->draw;
        ctzc["loseOdds"] = derived->lose;
        ctzc["_odds_source"] = "jczq_crs";
      }
    }
  }
  for (auto [key, tag] : {std::pair{"ttg", "TTG"}, std::pair{"hafu", "HAFU"}}) {
    if (nonempty_map(jc, key)) {
      ctzc[key] = jc.at(key);
      pools.push_back(tag);
    }
  }
  // _jc_pools lists the copied pools in the order HAD, HHAD, CRS, TTG, HAFU.
  ctzc["_jc_pools"] = std::move(pools);
  ctzc["_jc_match_num"] = text_of(jc, "match_num", "matchNumStr");
  ctzc["_jc_kickoff"] = strip_unicode(json_str(jc, "match_datetime"));
  const bool forced = is_true(jc, "_matched_as_delay");
  // This reads startTime from ctzc, which none of the steps above overwrites, so the original
  // traditional kick-off is compared.
  const auto note = detect_kickoff_shift(ctzc, jc, forced);
  ctzc["_jc_delayed"] = note.has_value();
  ctzc["_jc_delay_note"] = note.value_or("");
}

CtzcCounters enrich_ctzc_matches_with_jc_odds(std::vector<ojson>& matches, bool overwrite_spf,
                                              const JcListFetch& fetch) {
  CtzcCounters counters;
  // With no traditional matches the list is never fetched, and jc_total stays 0.
  if (matches.empty()) return counters;
  const std::vector<ojson> jc_list = fetch();
  // jc_total counts the whole list, even when nothing pairs.
  counters.jc_total = static_cast<int>(jc_list.size());
  if (jc_list.empty()) return counters;
  for (ojson& m : matches) {
    auto jc = match_one_ctzc(m, jc_list);
    if (!jc) continue;
    apply_jc_odds(m, *jc, overwrite_spf);
    ++counters.matched;
    // delayed relies on apply_jc_odds having set _jc_delayed just before.
    if (is_true(m, "_jc_delayed")) ++counters.delayed;
  }
  logger()->info("传统足彩对照竞彩足球: {}/{} 场对齐", counters.matched, matches.size());
  return counters;
}

CtzcCounters enrich_ctzc_matches_with_jc_odds(std::vector<ojson>& matches, bool overwrite_spf) {
  // Converts each FeedMatch to JSON, so matching reads the same home_team and match_datetime keys
  // as it does from an injected list.
  return enrich_ctzc_matches_with_jc_odds(matches, overwrite_spf, [] {
    std::vector<ojson> list;
    for (const FeedMatch& m : fetch_jczq_mix_matches(false)) list.push_back(m.to_json());
    return list;
  });
}

}  // namespace corvane
