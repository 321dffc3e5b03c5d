#pragma once
// League profiles (goal average, home factor, strength tier) looked up by league
// name, and the small strength arithmetic of the λ estimation.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "graph/local_graph_storage.h"
#include "graph/match_scores.h"

namespace corvane {

constexpr int PRIOR_STRENGTH = 5;
constexpr double WATER_RATE_LOW = 0.1;

constexpr double DEFAULT_TIER = 2.5;
constexpr double DEFAULT_AVG_GOALS = 2.6;
constexpr double DEFAULT_HA_FACTOR = 1.08;
inline constexpr std::string_view DEFAULT_OVER_GOAL_ORIENTATION = "均衡";

// One profile of book_knowledge/league_profiles.json; every field optional
// (absent, null or of another type reads as missing).
struct LeagueProfile {
  std::string league;
  std::vector<std::string> aliases;
  std::optional<double> tier;
  std::optional<double> avg_goals;
  std::optional<double> ha_factor;
  std::optional<std::string> over_goal_orientation;
  std::optional<std::string> over_goal_note;
  std::vector<std::string> high_freq_scores;
  std::string db_code;
};
LeagueProfile league_profile_from_json(const ojson& j);
ojson to_json(const LeagueProfile& p);

struct LeagueProfileTable {
  LeagueProfile default_profile;
  std::vector<std::pair<std::string, LeagueProfile>> by_name;   // unique names, file order
  std::unordered_map<std::string, size_t> name_index;           // into by_name
  std::vector<std::pair<std::string, LeagueProfile>> by_alias;  // place of first appearance, later profile wins
};

// The table of a profiles file; a missing or unreadable file gives the empty
// table (logged under "EnhancedAnalyzer").
LeagueProfileTable load_league_profiles_file(const std::filesystem::path& path);
const LeagueProfile& lookup_league_profile(const LeagueProfileTable& table, std::string_view league_name);

const LeagueProfile& lookup_league_profile(std::string_view league_name);
double get_league_tier(std::string_view league_name);
double get_league_avg_goals(std::string_view league_name);
double get_league_ha_factor(std::string_view league_name);
std::pair<std::string, std::string> get_league_over_goal(std::string_view league_name);
std::vector<std::string> get_league_high_freq_scores(std::string_view league_name);
std::string get_league_db_code(std::string_view league_name);

// True for a cup or continental club competition (the ones with two-legged
// ties), told by its name: 杯 / 欧冠 / 欧联 / 欧协联 / 亚冠 / 冠军联赛 / 解放者 …,
// or Cup / Copa / Pokal / Champions League / Europa / Libertadores … in Latin
// letters. Every other name, football-data's division codes among them, is a league.
bool is_cup_competition(std::string_view name);
// The same competition under two names: equal once trimmed, Latin letters in any case.
bool same_competition(std::string_view a, std::string_view b);

// Shrinks a small-sample index toward the prior; no matches -> league_avg as is.
double regularize_index(double raw_value, int n_matches, double league_avg = 1.0, int prior_strength = PRIOR_STRENGTH);
// Rescales λ from the sample's tier to the baseline tier (ratio limited to 0.5 ... 2.0).
double normalize_lambda(double raw_lambda, double opponent_avg_tier, double baseline_tier = 2.0);
// Scale of TIER_SCALE for a tier (0.58 when neither the half-step nor the cut tier is listed).
double tier_scale(double tier);

// Mean tier of the competitions of a sample.
struct OpponentStrength {
  double avg_tier = 2.5;  // rounded to 2 decimals
  std::string tier_label = "未知";
  bool need_adjustment = false;
};
ojson to_json(const OpponentStrength& s);
OpponentStrength compute_opponent_strength(const std::vector<PastMatch>& matches, std::string_view team_name);
// The same over a given table.
OpponentStrength compute_opponent_strength(const LeagueProfileTable& table, const std::vector<PastMatch>& matches);

}  // namespace corvane
