#pragma once
// Readings of one fixture beyond 1X2: the half-time/full-time rhythm, the
// over/under orientation of the total, and what earlier meetings of the two
// clubs (such as the first leg of a tie) say about this one.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/json_file.h"
#include "graph/match_scores.h"
#include "model/score_grid.h"

namespace corvane {

// (orientation, note) of a competition's leaning on total goals.
using LeagueOverGoalFn = std::function<std::pair<std::string, std::string>(const std::string&)>;

// {top_half_full, first_goal, rhythm, most_likely, half_win_percent,
//  half_draw_percent, half_away_percent}; empty when the grid has no probabilities.
ojson predict_half_full(const ojson& blended_probs, const ojson& raw_poisson);
// The same from the blended grid's outcome shares (percent) and the raw λ pair.
ojson predict_half_full(const GridProbabilities& blended, double raw_home_lambda, double raw_away_lambda);

// {orientation, expected_total, over_25_percent, under_25_percent, league_note, advice}.
// raw_poisson is accepted and plays no part. Without a lookup the league
// profiles table is asked.
ojson analyze_total_tactics(const ojson& blended_probs, const ojson& raw_poisson, const std::string& league_name = "",
                            const LeagueOverGoalFn& league_over_goal = nullptr);
// The same from the blended grid's expected total and over-2.5 share (percent; 0 = missing).
ojson analyze_total_tactics(double expected, double over_25_percent, const std::string& league_name,
                            const LeagueOverGoalFn& league_over_goal = nullptr);

// The longest gap between the two legs of a tie that is read as one.
inline constexpr long long TIE_GAP_DAYS = 60;

// Context from the meetings of the two clubs found in their histories. The
// latest meeting is read as the first leg of a two-legged tie only when it was
// played in a cup or continental competition (`competition`, the fixture's,
// when known), with the sides the other way round, 1 to TIE_GAP_DAYS days
// before the fixture; then only its goals make the aggregate. Otherwise the
// fixture is an ordinary one and the latest meeting is given as `last_meeting`.
// `today` ("YYYY-MM-DD") stands for the fixture's day when no match date is
// given; empty means the real today. Throws when a score does not read as a
// whole number.
ojson extract_match_context(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                            const std::string& home_name, const std::string& away_name,
                            const std::optional<std::string>& match_date = std::nullopt,
                            const NameNormalizeFn& normalize = nullptr, const std::string& today = "",
                            const std::string& competition = "");

}  // namespace corvane
