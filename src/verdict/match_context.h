#pragma once
// Readings of one fixture beyond 1X2: the half-time/full-time rhythm, the
// over/under orientation of the total, and what earlier meetings of the two
// clubs (such as the first leg of a tie) say about this one.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "graph/match_scores.h"
#include "model/score_grid.h"
#include "verdict/market_blend.h"

namespace corvane {

// (orientation, note) of a competition's leaning on total goals.
using LeagueOverGoalFn = std::function<std::pair<std::string, std::string>(const std::string&)>;

struct HalfFull {
  LabelledShares top_half_full;  // the three likeliest half/full results, percent
  std::string first_goal;
  std::string rhythm;
  std::string most_likely;
  double half_win_percent = 0;
  double half_draw_percent = 0;
  double half_away_percent = 0;
  ojson to_json() const;
};

// The half/full reading of the blended grid's outcome shares (percent) and the raw λ pair.
HalfFull predict_half_full(const GridProbabilities& blended, double raw_home_lambda, double raw_away_lambda);

struct TotalTactics {
  std::string orientation;
  double expected_total = 0;
  double over_25_percent = 0;
  double under_25_percent = 0;
  std::string league_note;
  std::string advice;
  ojson to_json() const;
};

// The reading of the blended grid's expected total and over-2.5 share (percent;
// 0 = missing). Without a lookup the league profiles table is asked.
TotalTactics analyze_total_tactics(double expected, double over_25_percent, const std::string& league_name = "",
                                   const LeagueOverGoalFn& league_over_goal = nullptr);

// The longest gap between the two legs of a tie that is read as one.
inline constexpr long long TIE_GAP_DAYS = 60;

// A meeting of the two clubs as shown: names as stored, score "h-a".
struct Meeting {
  std::string date;
  std::string home;
  std::string away;
  std::string score;
  ojson to_json() const;
};

struct MatchContext {
  bool first_leg_found = false;
  std::optional<Meeting> first_leg;
  bool is_two_legged = false;
  std::optional<std::string> aggregate_score;
  std::string tactical_implication;
  std::string rotation_risk = "无";
  std::optional<Meeting> last_meeting;  // written only when there is one
  ojson to_json() const;
};

// Context from the meetings of the two clubs found in their histories. The
// latest meeting is read as the first leg of a two-legged tie only when it was
// played in a cup or continental competition (`competition`, the fixture's,
// when known), with the sides the other way round, 1 to TIE_GAP_DAYS days
// before the fixture; then only its goals make the aggregate. Otherwise the
// fixture is an ordinary one and the latest meeting is given as `last_meeting`.
// `today` ("YYYY-MM-DD") stands for the fixture's day when no match date is
// given; empty means the real today. Throws when a score does not read as a
// whole number.
MatchContext extract_match_context(const std::vector<PastMatch>& home_matches,
                                   const std::vector<PastMatch>& away_matches, const std::string& home_name,
                                   const std::string& away_name,
                                   const std::optional<std::string>& match_date = std::nullopt,
                                   const NameNormalizeFn& normalize = nullptr, const std::string& today = "",
                                   const std::string& competition = "");

}  // namespace corvane
