#pragma once
// The reading of one λ pair and its parts, as stored in archives.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

// One score of the 7 x 7 grid. Also usable as a ticket option.
struct ScoreProb {
  std::string score;  // "2:1"
  int home = 0;
  int away = 0;
  double p = 0.0;  // normalised, unrounded
  int gd = 0;
  int total = 0;

  ojson to_json() const;
  static ScoreProb from_json(const ojson& j);
};

// One option of a ticket line: a score, a result (胜/平/负) or a goal bucket.
struct TicketPick {
  std::string score;
  double p = 0.0;
  std::optional<int> k;  // goal bucket 0..7, total-goals picks only

  ojson to_json() const;
  static TicketPick from_json(const ojson& j);
};

// Home-win / draw / away-win probabilities, keys "主", "平", "客".
struct Probs1x2 {
  double home = 0.0;
  double draw = 0.0;
  double away = 0.0;
  bool present = false;  // false when read from a missing or empty record

  ojson to_json() const;
  static Probs1x2 from_json(const ojson& j);
};

// The way a reading leans; none where a stored reading says nothing.
enum class Direction { none, home, draw, away };

struct DirectionInfo {
  Direction dir;
  std::string_view key;   // in archives and ticket texts
  std::string_view lead;  // the start of the reading's sentence
};
inline constexpr std::array<DirectionInfo, 4> DIRECTIONS = {{
    {Direction::none, "", "方向偏平/不明"},
    {Direction::home, "主", "主队略占优"},
    {Direction::draw, "平", "方向偏平/不明"},
    {Direction::away, "客", "客队略占优"},
}};

const DirectionInfo& direction_info(Direction dir);
std::string direction_key(Direction dir);
// nullopt for a key that is none of the table's.
std::optional<Direction> parse_direction(std::string_view key);

struct LambdaSummary {
  std::optional<double> home_lambda;  // 2 decimals
  std::optional<double> away_lambda;
  std::optional<double> gd;
  std::optional<double> total;
  std::string who;
  Direction dir = Direction::none;  // a stored key that is none of the table's is said in the log
  Probs1x2 p_1x2;                   // market-blended, 3 decimals
  std::vector<ScoreProb> top;
  std::vector<ScoreProb> reasonable;
  std::vector<ScoreProb> secondary;
  std::vector<ScoreProb> unreasonable;
  std::string handicap_note;
  std::vector<ScoreProb> all_scores;

  ojson to_json() const;
  // Tolerant: unknown keys ignored, missing keys read as empty.
  static LambdaSummary from_json(const ojson& j);
};

std::vector<TicketPick> to_picks(const std::vector<ScoreProb>& scores);

}  // namespace corvane
