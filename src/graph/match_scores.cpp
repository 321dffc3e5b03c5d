#include "graph/match_scores.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/json_values.h"
#include "base/numbers.h"
#include "names/team_name_normalizer.h"

namespace corvane {

std::string normalize_with(const NameNormalizeFn& normalize, const std::string& name) {
  return normalize ? normalize(name) : normalize_team_name(name);
}

PastMatch past_match_of(const ojson& match) {
  PastMatch h;
  if (!match.is_object()) return h;
  h.date = json_str(match, "date");
  h.home_team_name = json_text(json_member(match, "home_team_name"));
  h.away_team_name = json_text(json_member(match, "away_team_name"));
  h.league = json_str(match, "competition_name");
  if (h.league.empty()) h.league = json_str(match, "league_name");
  h.home_score = match.value("home_score", ojson());
  h.away_score = match.value("away_score", ojson());
  return h;
}

std::vector<PastMatch> past_matches_of(const std::vector<ojson>& matches) {
  std::vector<PastMatch> out;
  out.reserve(matches.size());
  for (const ojson& m : matches) out.push_back(past_match_of(m));
  return out;
}

bool has_both_scores(const ojson& match) {
  if (!match.is_object()) return false;
  auto h = match.find("home_score");
  auto a = match.find("away_score");
  return h != match.end() && !h->is_null() && a != match.end() && !a->is_null();
}

long long read_whole_score(const ojson& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(std::trunc(d));
  } else if (value.is_string()) {
    if (auto n = parse_int(value.get_ref<const std::string&>())) return *n;
  }
  throw std::runtime_error("比分无法读取: " + value.dump());
}

std::string stored_score_text(const ojson& value, const std::string& missing) {
  if (value.is_null()) return missing;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
      return std::to_string(static_cast<long long>(d));
    return format_shortest(d);
  }
  return dump_json(value, -1);
}

}  // namespace corvane
