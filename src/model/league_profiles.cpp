/*
 * Loads the per-league profile table from a JSON resource and answers lookups by name or alias,
 * filling defaults where a field is absent. load_league_profiles_file builds the table, and
 * load_league_profiles holds it in a function-local static for the process. Every get_league_*
 * accessor goes through lookup_league_profile on that cached table. Tier numbers map through a
 * fixed table to scales and labels, which normalize_lambda and compute_opponent_strength use.
 * is_cup_competition and same_competition judge names by their text alone.
 */
#include "model/league_profiles.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/damaged_file.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/text.h"

namespace corvane {

// The process-wide table: resource_dir()/book_knowledge/league_profiles.json, read once.
const LeagueProfileTable& load_league_profiles();

namespace {

struct TierRow {
  double tier;
  double scale;
  std::string_view label;
};
constexpr std::array<TierRow, 7> TIER_TABLE = {{{1.0, 1.0, "顶级"},
                                                {1.5, 0.88, "准顶级"},
                                                {2.0, 0.78, "强"},
                                                {2.5, 0.68, "中等"},
                                                {3.0, 0.58, "较弱"},
                                                {3.5, 0.48, "弱"},
                                                {4.0, 0.4, "很弱"}}};

// The row of a tier: its half-step rounding (ties to even), else its whole part.
const TierRow* tier_row(double t) {
  // Example: 2.3 doubles to 4.6, rounds to 5 and gives the 2.5 row. 1.25 doubles to 2.5, which
  // ties to even 2 under the default rounding mode and gives the 1.0 row.
  double half = std::nearbyint(2.0 * t) / 2.0;
  for (const auto& row : TIER_TABLE)
    if (row.tier == half) return &row;
  // Catches a tier whose half step is outside the table but whose whole part is inside: 4.8 rounds
  // to 5.0 yet truncates to 4.0. Tiers below 0.75 find no row.
  double cut = std::trunc(t);
  for (const auto& row : TIER_TABLE)
    if (row.tier == cut) return &row;
  return nullptr;
}

// A present but non-numeric value yields nullopt instead of throwing.
std::optional<double> opt_num(const ojson& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> opt_str(const ojson& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Non-string elements are skipped without notice.
std::vector<std::string> str_list(const ojson& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

template <class V>
void put_or_replace(std::vector<std::pair<std::string, V>>& list, const std::string& key, const V& value) {
  for (auto& [k, v] : list)
    if (k == key) {
      v = value;
      return;
    }
  list.emplace_back(key, value);
}

}  // namespace

LeagueProfile league_profile_from_json(const ojson& j) {
  LeagueProfile p;
  if (!j.is_object()) return p;
  p.league = json_str(j, "league");
  p.aliases = str_list(j, "aliases");
  p.tier = opt_num(j, "tier");
  p.avg_goals = opt_num(j, "avg_goals");
  p.ha_factor = opt_num(j, "ha_factor");
  p.over_goal_orientation = opt_str(j, "over_goal_orientation");
  p.over_goal_note = opt_str(j, "over_goal_note");
  p.high_freq_scores = str_list(j, "high_freq_scores");
  p.db_code = json_str(j, "db_code");
  return p;
}

// Absent optionals and empty strings or lists are left out, so a round trip keeps empty values
// absent.
ojson to_json(const LeagueProfile& p) {
  ojson j = ojson::object();
  if (!p.league.empty()) j["league"] = p.league;
  if (!p.aliases.empty()) j["aliases"] = p.aliases;
  if (p.tier) j["tier"] = *p.tier;
  if (p.avg_goals) j["avg_goals"] = *p.avg_goals;
  if (p.ha_factor) j["ha_factor"] = *p.ha_factor;
  if (p.over_goal_orientation) j["over_goal_orientation"] = *p.over_goal_orientation;
  if (p.over_goal_note) j["over_goal_note"] = *p.over_goal_note;
  if (!p.high_freq_scores.empty()) j["high_freq_scores"] = p.high_freq_scores;
  if (!p.db_code.empty()) j["db_code"] = p.db_code;
  return j;
}

LeagueProfileTable load_league_profiles_file(const std::filesystem::path& path) {
  auto log = get_logger("EnhancedAnalyzer");
  LeagueProfileTable table;
  std::error_code ec;
  // A missing file logs a warning and gives an empty table with a default-constructed default
  // profile.
  if (!std::filesystem::exists(path, ec)) {
    log->warn("league_profiles.json 未找到，使用默认模板");
    return table;
  }
  // `loaded` is filled apart from `table`, so any exception leaves the returned table empty rather
  // than half read.
  try {
    SmallJsonFile file = read_small_json_object(path);
    if (!file.ok()) throw std::runtime_error("文件 " + path.string() + " 已损坏（" + file.problem + "）");
    const ojson& data = file.value;
    LeagueProfileTable loaded;
    if (auto it = data.find("_default"); it != data.end()) loaded.default_profile = league_profile_from_json(*it);
    if (auto it = data.find("profiles"); it != data.end() && it->is_array()) {
      for (const auto& item : *it) {
        if (!item.is_object()) continue;
        LeagueProfile p = league_profile_from_json(item);
        if (!p.league.empty()) {
          // A repeated league name replaces the earlier profile but keeps its first position in
          // by_name.
          auto [at, fresh] = loaded.name_index.emplace(p.league, loaded.by_name.size());
          if (fresh)
            loaded.by_name.emplace_back(p.league, p);
          else
            loaded.by_name[at->second].second = p;
        }
        // Aliases are registered even for an entry with no league name.
        for (const auto& alias : p.aliases) put_or_replace(loaded.by_alias, alias, p);
      }
    }
    table = std::move(loaded);
  } catch (const std::exception& e) {
    log->error("加载 league_profiles.json 失败: {}", e.what());
  }
  return table;
}

// An exact name comes first. After that, an alias matches when either string contains the other,
// and the first such alias in file order wins.
const LeagueProfile& lookup_league_profile(const LeagueProfileTable& table, std::string_view name) {
  if (name.empty()) return table.default_profile;
  if (auto it = table.name_index.find(std::string(name)); it != table.name_index.end())
    return table.by_name[it->second].second;
  for (const auto& [alias, p] : table.by_alias)
    if (name.find(alias) != std::string_view::npos || std::string_view(alias).find(name) != std::string_view::npos)
      return p;
  return table.default_profile;
}

const LeagueProfileTable& load_league_profiles() {
  // The file is read on first use only; if that load fails, the table stays empty for the rest of
  // the process.
  static const LeagueProfileTable table =
      load_league_profiles_file(resource_dir() / "book_knowledge" / "league_profiles.json");
  return table;
}

const LeagueProfile& lookup_league_profile(std::string_view league_name) {
  return lookup_league_profile(load_league_profiles(), league_name);
}

double get_league_tier(std::string_view league_name) {
  return lookup_league_profile(league_name).tier.value_or(DEFAULT_TIER);
}

double get_league_avg_goals(std::string_view league_name) {
  return lookup_league_profile(league_name).avg_goals.value_or(DEFAULT_AVG_GOALS);
}

double get_league_ha_factor(std::string_view league_name) {
  return lookup_league_profile(league_name).ha_factor.value_or(DEFAULT_HA_FACTOR);
}

std::pair<std::string, std::string> get_league_over_goal(std::string_view league_name) {
  const LeagueProfile& p = lookup_league_profile(league_name);
  return {p.over_goal_orientation.value_or(std::string(DEFAULT_OVER_GOAL_ORIENTATION)), p.over_goal_note.value_or("")};
}

std::vector<std::string> get_league_high_freq_scores(std::string_view league_name) {
  return lookup_league_profile(league_name).high_freq_scores;
}

std::string get_league_db_code(std::string_view league_name) { return lookup_league_profile(league_name).db_code; }

bool is_cup_competition(std::string_view name) {
  // Han keywords are matched on the raw text, Latin ones after lowercasing.
  static constexpr std::string_view HAN[] = {"杯", "欧冠", "欧联", "欧协联", "欧罗巴", "亚冠", "冠军联赛", "解放者"};
  // "champions league", not "champions": the English Championship is a league.
  static constexpr std::string_view LATIN[] = {"cup",
                                               "copa",
                                               "coppa",
                                               "coupe",
                                               "pokal",
                                               "taça",
                                               "taca",
                                               "beker",
                                               "champions league",
                                               "europa",
                                               "conference league",
                                               "libertadores",
                                               "sudamericana",
                                               "trophy"};
  for (std::string_view k : HAN)
    if (name.find(k) != std::string_view::npos) return true;
  const std::string lower = to_lower_unicode(name);
  for (std::string_view k : LATIN)
    if (lower.find(k) != std::string::npos) return true;
  return false;
}

bool same_competition(std::string_view a, std::string_view b) {
  return to_lower_unicode(strip_unicode(std::string(a))) == to_lower_unicode(strip_unicode(std::string(b)));
}

// Shrinks toward the league average as if prior_strength matches at that average were added. For
// example, raw 2.0 over 4 matches, average 1.4 and prior 6 give (8 + 8.4) / 10 = 1.64, floored at
// 0.3. With no matches the average is returned without the floor.
double regularize_index(double raw_value, int n_matches, double league_avg, int prior_strength) {
  if (n_matches == 0) return league_avg;
  double v = (n_matches * raw_value + prior_strength * league_avg) / (n_matches + prior_strength);
  return std::max(v, 0.3);
}

double tier_scale(double tier) {
  const TierRow* row = tier_row(tier);
  // A tier without a row scales as tier 3.0 does.
  return row ? row->scale : 0.58;
}

double normalize_lambda(double raw_lambda, double opponent_avg_tier, double baseline_tier) {
  double raw_scale = tier_scale(opponent_avg_tier);
  double base_scale = tier_scale(baseline_tier);
  if (!(raw_scale > 0) || !(base_scale > 0)) return raw_lambda;
  // Example: opponents at tier 3.0 (0.58) against baseline 1.0 (1.0) give ratio ≈ 1.72, so λ 1.2
  // becomes ≈ 2.07; the ratio is held within 0.5..2.
  double ratio = std::clamp(base_scale / raw_scale, 0.5, 2.0);
  return raw_lambda * ratio;
}

ojson to_json(const OpponentStrength& s) {
  ojson j = ojson::object();
  j["avg_tier"] = s.avg_tier;
  j["tier_label"] = s.tier_label;
  j["need_adjustment"] = s.need_adjustment;
  return j;
}

// The team name is unused, and the cached process-wide table is read.
OpponentStrength compute_opponent_strength(const std::vector<PastMatch>& matches, std::string_view /*team_name*/) {
  return compute_opponent_strength(load_league_profiles(), matches);
}

OpponentStrength compute_opponent_strength(const LeagueProfileTable& table, const std::vector<PastMatch>& matches) {
  OpponentStrength out;
  if (matches.empty()) return out;
  double sum = 0;
  // A league without a tier counts as DEFAULT_TIER.
  for (const auto& m : matches) sum += lookup_league_profile(table, m.league).tier.value_or(DEFAULT_TIER);
  double avg = sum / static_cast<double>(matches.size());
  const TierRow* row = tier_row(avg);
  out.tier_label = row ? std::string(row->label) : "未知";
  // Adjustment is flagged when the average lies more than half a tier from 2.0.
  out.need_adjustment = std::abs(avg - 2.0) > 0.5;
  // The label comes from the unrounded average; only the stored value is rounded to two places.
  out.avg_tier = round_to(avg, 2);
  return out;
}

}  // namespace corvane
