/*
 * Reads a fixture beyond 1X2. predict_half_full pairs a Poisson half-time split with the blended
 * full-time shares over nine half/full cells. analyze_total_tactics turns the over-2.5 share and a
 * league leaning into an orientation and advice. extract_match_context gathers the two clubs'
 * meetings from both histories and decides whether the latest one before the fixture is a first
 * leg or a plain last meeting. Each result writes its JSON through a field table; last_meeting is
 * written only when present.
 */
#include "verdict/match_context.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "base/poisson.h"
#include "base/json_values.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "base/text.h"
#include "model/league_profiles.h"
#include "base/json_fields.h"
#include "verdict/verdict_json_detail.h"

namespace corvane {

namespace {

// Gives days since the Unix epoch through chrono sys_days, so dates can be subtracted and
// compared. The fixed substr offsets rely on is_valid_day having accepted the text.
std::optional<long long> day_number(const std::string& text) {
  if (!is_valid_day(text)) return std::nullopt;
  using namespace std::chrono;
  int y = std::stoi(text.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  return sys_days(year{y} / month{m} / day{d}).time_since_epoch().count();
}

const JsonField<HalfFull> HALF_FULL_FIELDS[] = {
    json_field<&HalfFull::top_half_full, verdict_detail::LabelledSharesCodec>("top_half_full"),
    json_field<&HalfFull::first_goal>("first_goal"),
    json_field<&HalfFull::rhythm>("rhythm"),
    json_field<&HalfFull::most_likely>("most_likely"),
    json_field<&HalfFull::half_win_percent>("half_win_percent"),
    json_field<&HalfFull::half_draw_percent>("half_draw_percent"),
    json_field<&HalfFull::half_away_percent>("half_away_percent"),
};

const JsonField<TotalTactics> TOTAL_TACTICS_FIELDS[] = {
    json_field<&TotalTactics::orientation>("orientation"),
    json_field<&TotalTactics::expected_total>("expected_total"),
    json_field<&TotalTactics::over_25_percent>("over_25_percent"),
    json_field<&TotalTactics::under_25_percent>("under_25_percent"),
    json_field<&TotalTactics::league_note>("league_note"),
    json_field<&TotalTactics::advice>("advice"),
};

const JsonField<Meeting> MEETING_FIELDS[] = {
    json_field<&Meeting::date>("date"),
    json_field<&Meeting::home>("home"),
    json_field<&Meeting::away>("away"),
    json_field<&Meeting::score>("score"),
};

const JsonField<MatchContext> MATCH_CONTEXT_FIELDS[] = {
    json_field<&MatchContext::first_leg_found>("first_leg_found"),
    json_field<&MatchContext::first_leg>("first_leg"),
    json_field<&MatchContext::is_two_legged>("is_two_legged"),
    json_field<&MatchContext::aggregate_score>("aggregate_score"),
    json_field<&MatchContext::tactical_implication>("tactical_implication"),
    json_field<&MatchContext::rotation_risk>("rotation_risk"),
    json_field_if_present<&MatchContext::last_meeting>("last_meeting"),
};

}  // namespace

ojson HalfFull::to_json() const { return write_json_fields(*this, HALF_FULL_FIELDS); }
ojson TotalTactics::to_json() const { return write_json_fields(*this, TOTAL_TACTICS_FIELDS); }
ojson Meeting::to_json() const { return write_json_fields(*this, MEETING_FIELDS); }
ojson MatchContext::to_json() const { return write_json_fields(*this, MATCH_CONTEXT_FIELDS); }

HalfFull predict_half_full(const GridProbabilities& blended, double raw_home_lambda, double raw_away_lambda) {
  std::array<double, 3> full = {blended.home, blended.draw, blended.away};

  // Half-time rates are 0.45 of the raw λ, floored at 0.1. Example: raw 1.6 gives 0.72. Only 0 to
  // 2 goals per side are summed, so the three buckets are renormalised below.
  double lh = std::max(raw_home_lambda * 0.45, 0.1);
  double la = std::max(raw_away_lambda * 0.45, 0.1);
  std::array<double, 3> half = {0.0, 0.0, 0.0};  // home lead, level, away lead
  for (int i = 0; i <= 2; ++i) {
    for (int j = 0; j <= 2; ++j) {
      double p = poisson_pmf(lh, i) * poisson_pmf(la, j);
      // Bucket 0 is a home lead, 1 is level and 2 is an away lead.
      half[i > j ? 0 : (i == j ? 1 : 2)] += p;
    }
  }
  double half_sum = half[0] + half[1] + half[2];
  for (double& h : half) h /= half_sum;

  static const char* const results[] = {"胜", "平", "负"};
  struct Cell {
    std::string label;
    double value;
  };
  std::vector<Cell> cells;
  double total = 0.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      // Each cell is the half-time share times the full-time share, labelled half result then full
      // result. For example, 胜平 is a home lead at half and a draw at full.
      double v = half[a] * full[b];
      cells.push_back({std::string(results[a]) + results[b], v});
      total += v;
    }
  }
  // This guards against all-zero full-time shares, which would leave every cell 0.
  if (total > 0.0) {
    for (auto& c : cells) c.value /= total;
  }
  // Stable sort keeps the 胜胜 … 负负 build order among equal values, so the earlier label wins a tie.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) { return x.value > y.value; });

  LabelledShares top;
  // There are always nine cells, so the top three always exist; values are percent with 1 decimal.
  for (size_t i = 0; i < 3; ++i) top.emplace_back(cells[i].label, round_to(cells[i].value * 100.0, 1));

  std::string first_goal = "胶着(双方接近)";
  // A side needs a half-time lead share at least 0.06 above the other's, i.e. 6 points, to be
  // named.
  if (half[0] >= half[2] + 0.06) {
    first_goal = "主队";
  } else if (half[2] >= half[0] + 0.06) {
    first_goal = "客队";
  }
  const std::string& most_likely = cells[0].label;
  std::string lead;
  // The first character of the top cell, its half-time result, picks the lead text.
  if (starts_with(most_likely, "胜")) {
    lead = "主队上半场占优";
  } else if (starts_with(most_likely, "负")) {
    lead = "客队上半场占优";
  } else {
    lead = "上半场胶着";
  }
  std::string rhythm = lead + "，半全场最可能[" + most_likely + "]（先" + first_goal + "）";

  return HalfFull{std::move(top),
                  first_goal,
                  rhythm,
                  most_likely,
                  round_to(half[0] * 100.0, 1),
                  round_to(half[1] * 100.0, 1),
                  round_to(half[2] * 100.0, 1)};
}

TotalTactics analyze_total_tactics(double expected, double over_25_percent, const std::string& league_name,
                                   const LeagueOverGoalFn& league_over_goal) {
  // A share of 0 is a missing figure: it leans nowhere.
  double over = over_25_percent != 0.0 ? over_25_percent : 50.0;
  double under = 100.0 - over;
  // An injected lookup replaces the league profiles table, which keeps callers and tests
  // independent of it.
  auto league = league_over_goal ? league_over_goal(league_name) : get_league_over_goal(league_name);

  std::string orientation = league.first;
  // Only shares of 58 or more or 42 or less override the league's own orientation. Example: 50%
  // with a 大球 league still advises 倾向大球.
  if (over >= 58) {
    orientation = "大球";
  } else if (over <= 42) {
    orientation = "小球";
  }
  std::string head = "预期总进球" + format_fixed(expected, 1) + "，大2.5球概率" + format_fixed(over, 0) + "%，";
  // The note is bracketed only when the league gives one, and the balanced advice leaves it out.
  std::string note = league.second.empty() ? "" : "（" + league.second + "）";
  std::string advice;
  if (orientation == "大球") {
    advice = head + "倾向大球" + note;
  } else if (orientation == "小球") {
    advice = head + "倾向小球" + note;
  } else {
    advice = head + "大小球均衡";
  }

  return TotalTactics{orientation, round_to(expected, 2), round_to(over, 1), round_to(under, 1), league.second, advice};
}

MatchContext extract_match_context(const std::vector<PastMatch>& home_matches,
                                   const std::vector<PastMatch>& away_matches, const std::string& home_name,
                                   const std::string& away_name, const std::optional<std::string>& match_date,
                                   const NameNormalizeFn& normalize, const std::string& today,
                                   const std::string& competition) {
  MatchContext ctx;

  // Both club names and every history name go through the same normaliser, so meetings match
  // however the names are stored.
  const std::string home = normalize_with(normalize, home_name);
  const std::string away = normalize_with(normalize, away_name);

  struct Met {
    const PastMatch* match;
    std::string nhome, naway;
  };
  std::vector<Met> meetings;
  // Both histories are scanned, so a meeting stored in each appears twice; the date tie rule below
  // keeps the home club's copy.
  for (const auto* list : {&home_matches, &away_matches}) {
    for (const auto& m : *list) {
      std::string nh = normalize_with(normalize, m.home_team_name);
      if (nh != home && nh != away) continue;  // most matches: no need to read the other side
      std::string na = normalize_with(normalize, m.away_team_name);
      if ((nh == home && na == away) || (nh == away && na == home)) meetings.push_back({&m, nh, na});
    }
  }
  // The latest meeting before the fixture's day (its date, else the day of the
  // analysis); of equal dates the first met, the home club's history first.
  const auto ref = match_date ? day_number(*match_date) : day_number(today.empty() ? today_iso() : today);
  // A meeting on or after the reference day is skipped only when both days parse. Meetings with
  // unreadable dates stay eligible.
  const Met* latest = nullptr;
  for (const auto& k : meetings) {
    auto day = day_number(k.match->date);
    if (ref && day && *day >= *ref) continue;
    // Dates compare as strings and a strict greater-than keeps the first of equal dates.
    if (!latest || k.match->date > latest->match->date) latest = &k;
  }
  // With no earlier meeting the context keeps its defaults: no first leg and rotation risk 无.
  if (!latest) return ctx;
  const PastMatch& m = *latest->match;
  m.check_score();
  // Unscored meetings count as 0-0 here, though such a meeting never qualifies as a first leg.
  long long hs = m.home_goals.value_or(0);
  long long as = m.away_goals.value_or(0);
  std::string score = m.score_text();
  Meeting meeting{m.date, m.home_team_name, m.away_team_name, score};

  // It is the first leg of this tie only when played in a cup or continental
  // competition (the fixture's own, when known), with the sides the other way
  // round, at most TIE_GAP_DAYS before the fixture. Any other meeting, however
  // recent, makes this an ordinary fixture.
  const auto played = day_number(m.date);
  const bool first_leg = m.scored() && is_cup_competition(m.league) &&
                         (competition.empty() || same_competition(competition, m.league)) && latest->nhome == away &&
                         latest->naway == home && played && ref && *ref - *played <= TIE_GAP_DAYS;
  // Any meeting failing one of the first-leg tests is reported only as last_meeting.
  if (!first_leg) {
    ctx.last_meeting = std::move(meeting);
    return ctx;
  }

  ctx.first_leg_found = true;
  ctx.first_leg = std::move(meeting);
  ctx.is_two_legged = true;
  // Only the first leg's goals make the aggregate, from the home club's view.
  long long diff = as - hs;
  std::string aggregate, text;
  // The bands are uneven: a lead needs 4 or more goals for rotation risk 极高, while a deficit of 3
  // or more already sets it.
  if (diff > 3) {
    aggregate = std::to_string(diff) + "-0 (首回合)";
    text = "首回合客场" + score + "大胜，次回合坐拥主场，大概率轮换";
    ctx.rotation_risk = "极高";
  } else if (diff >= 1) {
    aggregate = std::to_string(diff) + "-0 (首回合)";
    text = "首回合" + score + "客场领先，次回合主场不败即可晋级";
  } else if (diff == 0) {
    aggregate = score + " (首回合)";
    text = "首回合战平，次回合力争主场优势";
  } else if (diff >= -2) {
    aggregate = "0-" + std::to_string(-diff) + " (首回合)";
    text = "首回合" + score + "落后，需主场翻盘";
  } else {
    aggregate = "0-" + std::to_string(-diff) + " (首回合)";
    text = "首回合" + score + "惨败，基本出局";
    ctx.rotation_risk = "极高";
  }
  // The aggregate is always written from the current home club's side, whatever order the stored
  // score uses.
  ctx.aggregate_score = aggregate;
  ctx.tactical_implication = text;
  return ctx;
}

}  // namespace corvane
