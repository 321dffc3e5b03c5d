/*
 * Turns one home/away λ pair into a scored reading. score_distribution builds a normalised Poisson
 * grid with an optional Dixon-Coles factor, and classify_scores splits that grid into reasonable,
 * secondary and unreasonable groups. summarize_lambda_with adds the home/draw/away split blended
 * with market odds, a direction sentence and a handicap note. The pickers read the finished
 * LambdaSummary to choose scores for ticket lines, and format_report turns it into report text.
 * rescore_row applies all of this to a stored MatchRow, first choosing which λ to start from and
 * whether to calibrate them.
 */
#include "lambda/score_model.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/odds.h"
#include "base/numbers.h"
#include "base/text.h"
#include "lambda/calibration.h"
#include "lambda/score_model_detail.h"

namespace corvane {
namespace {

// Membership is by the score label such as "2:1", not by probability.
bool contains_score(const std::vector<ScoreProb>& list, const std::string& score) {
  return std::any_of(list.begin(), list.end(), [&](const ScoreProb& s) { return s.score == score; });
}

// Stable, so equal probabilities keep the grid order (home goals, then away goals) they had when
// built.
void sort_by_p_desc(std::vector<ScoreProb>& v) {
  std::stable_sort(v.begin(), v.end(), [](const ScoreProb& x, const ScoreProb& y) { return x.p > y.p; });
}

// Common low scores: both sides at most 2 goals, except 2:2. For example 1:0, 2:1 and 0:0 qualify,
// while 2:2 and 3:0 do not.
bool is_staple(const ScoreProb& s) { return s.home <= 2 && s.away <= 2 && !(s.home == 2 && s.away == 2); }

// A score is extreme when it contradicts the expected shape: 0:0 with an expected total of 3.2 or
// more, a margin of 4 or more, a win by 3 or more for the side a λ gap of 0.6 goes against, or 5
// or more goals for either side. With gd_exp 0.8, 0:3 is extreme and 1:3 is not.
bool is_extreme(const ScoreProb& s, double gd_exp, double tot_exp) {
  if (s.home == 0 && s.away == 0 && tot_exp >= 3.2) return true;
  if (std::abs(s.gd) >= 4) return true;
  if (gd_exp >= 0.6 && s.gd <= -3) return true;
  if (gd_exp <= -0.6 && s.gd >= 3) return true;
  return s.home >= 5 || s.away >= 5;
}

// An odds value as a number: nullopt for text that is no number.
std::optional<double> odds_value(const ojson& had, const char* key, const char* alt) {
  // Uses key first and falls back to alt when key is absent or holds a value json_is_empty_value
  // rejects.
  const ojson* v = nullptr;
  auto it = had.find(key);
  if (it != had.end() && !json_is_empty_value(*it)) {
    v = &*it;
  } else {
    auto jt = had.find(alt);
    if (jt != had.end() && !json_is_empty_value(*jt)) v = &*jt;
  }
  // With neither key usable this gives 0.0, not nullopt, and had_1x2 then rejects it through its
  // 1.01 floor.
  if (v == nullptr) return 0.0;
  return json_number_or_text(*v);
}

// Pickers prefer the reasonable group and fall back to the top ten when that group is empty, as in
// a summary read without that list.
const std::vector<ScoreProb>& reasonable_or_top(const LambdaSummary& s) {
  return s.reasonable.empty() ? s.top : s.reasonable;
}

}  // namespace

// A non-positive mean is treated as a certain 0, so a side with λ 0 adds weight only to scores
// where it scored none.
double pois(int k, double lambda) {
  if (lambda <= 0) return k == 0 ? 1.0 : 0.0;
  return poisson_pmf(lambda, k);
}

// Builds every h:a cell for 0..max_goals goals, weights each cell by the Dixon-Coles factor when
// rho is non-zero, then divides by the total. The cells then sum to 1 even though the grid cuts
// off the tails.
std::vector<ScoreProb> score_distribution(double home_lambda, double away_lambda, int max_goals, double rho) {
  std::vector<ScoreProb> dist;
  double sum = 0.0;
  for (int h = 0; h <= max_goals; ++h) {
    for (int a = 0; a <= max_goals; ++a) {
      double p = pois(h, home_lambda) * pois(a, away_lambda);
      // The factor is floored at 0.05, so a strong rho can shrink a low-score cell but never zero
      // it or make it negative.
      if (rho != 0.0) p *= std::max(0.05, dixon_coles_tau(h, a, home_lambda, away_lambda, rho));
      dist.push_back(ScoreProb{std::to_string(h) + ":" + std::to_string(a), h, a, p, h - a, h + a});
      sum += p;
    }
  }
  // An all-zero total would divide by zero; leaving the sum at 1 keeps the cells as they are.
  if (sum == 0.0) sum = 1.0;
  for (auto& s : dist) s.p /= sum;
  // Sorting last lets classify_scores, top and the pickers read the front of the list as the most
  // likely scores.
  sort_by_p_desc(dist);
  return dist;
}

// Expects dist sorted most likely first, as score_distribution returns it; every take-the-first-N
// step below depends on that order.
ScoreGroups classify_scores(const std::vector<ScoreProb>& dist, double home_lambda, double away_lambda) {
  ScoreGroups g;
  std::vector<ScoreProb> first;
  for (const auto& s : dist) {
    if (s.p >= REASONABLE_P) first.push_back(s);
  }
  // Fewer than 8 scores at REASONABLE_P (0.04) means a flat grid, so the top 10 are taken instead.
  // More than 12 are cut to the 12 most likely.
  if (first.size() < 8) {
    first.assign(dist.begin(), dist.begin() + std::min<size_t>(10, dist.size()));
  } else if (first.size() > 12) {
    first.resize(12);
  }
  g.reasonable = std::move(first);
  // Tops up with staple scores of at least 2.2% not yet included, up to 12 in all, so common low
  // scores are kept when higher ones crowd the list.
  for (const auto& s : dist) {
    if (g.reasonable.size() >= 12) break;
    if (is_staple(s) && !contains_score(g.reasonable, s.score) && s.p >= 0.022) {
      g.reasonable.push_back(s);
    }
  }
  // Staples were appended after the base list, so the list is sorted again before the final cap of
  // 12.
  sort_by_p_desc(g.reasonable);
  if (g.reasonable.size() > 12) g.reasonable.resize(12);

  // Secondary group: the next scores, at most 5, of at least SECONDARY_P (0.035) that are outside
  // the reasonable group, in descending order.
  for (const auto& s : dist) {
    if (g.secondary.size() >= 5) break;
    if (!contains_score(g.reasonable, s.score) && s.p >= SECONDARY_P) g.secondary.push_back(s);
  }

  const double gd_exp = home_lambda - away_lambda;
  const double tot_exp = home_lambda + away_lambda;
  auto grouped = [&](const ScoreProb& s) {
    return contains_score(g.reasonable, s.score) || contains_score(g.secondary, s.score);
  };
  // Unreasonable group: ungrouped scores below UNREASONABLE_P (0.015) that is_extreme flags, most
  // likely first, at most 8.
  for (const auto& s : dist) {
    if (grouped(s) || s.p >= UNREASONABLE_P) continue;
    if (is_extreme(s, gd_exp, tot_exp)) {
      g.unreasonable.push_back(s);
      if (g.unreasonable.size() >= 8) break;
    }
  }
  // If no score qualifies, takes the 6 least likely ungrouped scores from the tail of the
  // descending list; a shorter rest is taken whole.
  if (g.unreasonable.empty()) {
    std::vector<ScoreProb> rest;
    for (const auto& s : dist) {
      if (!grouped(s)) rest.push_back(s);
    }
    size_t from = rest.size() > 6 ? rest.size() - 6 : 0;
    g.unreasonable.assign(rest.begin() + from, rest.end());
  }
  return g;
}

// Non-string values go straight to read_goal_line. Strings have the full-width plus replaced and
// pass through strip_unicode first; an empty result or a lone dash means no line.
std::optional<double> parse_goal_line(const ojson& raw) {
  double line = 0;
  if (!raw.is_string()) return read_goal_line(raw, line) ? std::optional(line) : std::nullopt;
  std::string text = replace_all(raw.get<std::string>(), "＋", "+");
  text = strip_unicode(text);
  if (text.empty() || text == "-") return std::nullopt;
  return read_goal_line(ojson(text), line) ? std::optional(line) : std::nullopt;
}

std::string handicap_read(double home_lambda, double away_lambda, std::optional<double> goal_line) {
  if (!goal_line) return "本场无让球盘，只看 λ 净胜";
  const double gd = home_lambda - away_lambda;
  const double line = *goal_line;
  const double need = std::fabs(line);
  const bool home_gives = line < 0;
  // cover is the margin in favour of the side giving goals: gd when the home side gives, -gd when
  // it receives.
  const double cover = home_gives ? gd : -gd;
  const std::string side = home_gives ? "主让" : "主受让/客让";
  const std::string c = format_fixed(cover, 2);
  const std::string nd = format_general(need);
  std::string reading;
  if (cover >= need + 0.3) {
    reading = "图库净胜约 " + c + "，深于或够到 " + nd + " 球，穿盘有形态支撑";
  } else if (cover >= need - 0.4) {
    reading = "图库净胜约 " + c + "，卡在 " + nd + " 球附近，让平要认真看";
  } else {
    reading = "图库净胜约 " + c + "，浅于让 " + nd + " 球，不要按大胜穿盘来想";
  }
  return side + format_general(line) + "。" + reading;
}

// Accepts win/draw/lose or the h/d/a keys. Any missing or unreadable value, or any price at or
// below 1.01, gives nullopt, and the model probabilities are then used alone.
std::optional<Probs1x2> had_1x2(const ojson& had) {
  if (!had.is_object()) return std::nullopt;
  auto win = odds_value(had, "win", "h");
  auto draw = odds_value(had, "draw", "d");
  auto lose = odds_value(had, "lose", "a");
  if (!win || !draw || !lose) return std::nullopt;
  if (std::min({*win, *draw, *lose}) <= 1.01) return std::nullopt;
  const ImpliedShares s = implied_shares(*win, *draw, *lose);
  return Probs1x2{s.home, s.draw, s.away, true};
}

// Loads the calibration on every call; summarize_lambda_with reuses parameters already loaded.
LambdaSummary summarize_lambda(double home_lambda, double away_lambda, std::optional<double> goal_line,
                               const ojson& had) {
  return summarize_lambda_with(load_calib(), home_lambda, away_lambda, goal_line, had);
}

LambdaSummary summarize_lambda_with(const CalibParams& calib, double home_lambda, double away_lambda,
                                    std::optional<double> goal_line, const ojson& had) {
  // A missing dc_rho means no Dixon-Coles correction; a missing dir_gap defaults to 0.07.
  const double rho = calib_value(calib.dc_rho, 0.0);
  std::vector<ScoreProb> dist = score_distribution(home_lambda, away_lambda, MAX_GOALS, rho);
  ScoreGroups groups = classify_scores(dist, home_lambda, away_lambda);

  double ph = 0.0, pd = 0.0, pa = 0.0;
  for (const auto& s : dist) {
    if (s.home > s.away) {
      ph += s.p;
    } else if (s.home == s.away) {
      pd += s.p;
    } else {
      pa += s.p;
    }
  }
  // With usable odds the market gets 62% weight. A model home of 0.50 and a market home of 0.40
  // give 0.38×0.50 + 0.62×0.40 = 0.438.
  if (auto market = had_1x2(had)) {
    ph = 0.38 * ph + 0.62 * market->home;
    pd = 0.38 * pd + 0.62 * market->draw;
    pa = 0.38 * pa + 0.62 * market->away;
  }
  // The direction comes from the blended probabilities, so odds can shift it while the λ and the
  // score groups stay unchanged.
  const Direction dir = outcome_from_probs(ph, pd, pa, calib_value(calib.dir_gap, 0.07));
  const std::string lead(direction_info(dir).lead);

  LambdaSummary s;
  s.home_lambda = round_to(home_lambda, 2);
  s.away_lambda = round_to(away_lambda, 2);
  s.gd = round_to(home_lambda - away_lambda, 2);
  s.total = round_to(home_lambda + away_lambda, 2);
  // The sentence uses unrounded values; p_1x2 below stores them rounded to 3 decimals.
  s.who = lead + "（净胜 " + format_signed(home_lambda - away_lambda, 2) + "，主" + format_percent(ph) + "/平" +
          format_percent(pd) + "/客" + format_percent(pa) + "）";
  s.dir = dir;
  s.p_1x2 = Probs1x2{round_to(ph, 3), round_to(pd, 3), round_to(pa, 3), true};
  // top is copied before dist is moved into all_scores at the end. Reordering these lines would
  // leave top empty.
  s.top.assign(dist.begin(), dist.begin() + std::min<size_t>(10, dist.size()));
  s.reasonable = std::move(groups.reasonable);
  s.secondary = std::move(groups.secondary);
  s.unreasonable = std::move(groups.unreasonable);
  s.handicap_note = handicap_read(home_lambda, away_lambda, goal_line);
  s.all_scores = std::move(dist);
  return s;
}

// Sums the level scores of whatever list is given. For a truncated list such as top, the result is
// only part of the draw mass.
double draw_prob(const std::vector<ScoreProb>& scores) {
  double d = 0.0;
  for (const auto& s : scores) {
    if (s.gd == 0) d += s.p;
  }
  return d;
}

// n below 1 is treated as 1; the result is shorter than n when the source list is.
std::vector<ScoreProb> pick_hot_scores(const LambdaSummary& s, int n) {
  const auto& from = reasonable_or_top(s);
  size_t k = std::min<size_t>(static_cast<size_t>(std::max(1, n)), from.size());
  return {from.begin(), from.begin() + k};
}

// Returns level scores in the list's order, which is most likely first for a grid from
// score_distribution. Falls back to top when all_scores is empty.
std::vector<ScoreProb> pick_draw_scores(const LambdaSummary& s, int n) {
  const auto& from = s.all_scores.empty() ? s.top : s.all_scores;
  std::vector<ScoreProb> out;
  for (const auto& e : from) {
    if (out.size() >= static_cast<size_t>(std::max(1, n))) break;
    if (e.gd == 0) out.push_back(e);
  }
  return out;
}

// Applies the line to the home goals. 2:1 with line -1 gives 2 - 1 - 1 = 0, which is 让平; with line
// -0.5 it gives 0.5, which is 让胜. The 1e-9 band absorbs floating error on whole lines.
std::optional<std::string> score_vs_line(int home_goals, int away_goals, std::optional<double> goal_line) {
  if (!goal_line) return std::nullopt;
  const double adj = home_goals + *goal_line - away_goals;
  if (adj > 1e-9) return "让胜";
  if (std::fabs(adj) <= 1e-9) return "让平";
  return "让负";
}

// Returns covering scores from the whole grid, most likely first, and none when there is no line.
std::vector<ScoreProb> pick_cover_scores(const LambdaSummary& s, std::optional<double> goal_line, int n) {
  std::vector<ScoreProb> out;
  if (!goal_line) return out;
  for (const auto& e : s.all_scores) {
    if (out.size() >= static_cast<size_t>(std::max(1, n))) break;
    if (score_vs_line(e.home, e.away, goal_line) == "让胜") out.push_back(e);
  }
  return out;
}

// Returns popular scores that fail to cover. Without a line, score_vs_line gives nullopt, which
// differs from 让胜, so every popular score is kept up to n.
std::vector<ScoreProb> pick_hot_not_cover(const LambdaSummary& s, std::optional<double> goal_line, int n) {
  std::vector<ScoreProb> out;
  for (const auto& e : reasonable_or_top(s)) {
    if (out.size() >= static_cast<size_t>(std::max(1, n))) break;
    if (score_vs_line(e.home, e.away, goal_line) != "让胜") out.push_back(e);
  }
  return out;
}

// Labels are joined by two spaces, and with_pct appends each probability as format_percent renders
// it.
std::string fmt_picks(const std::vector<TicketPick>& picks, bool with_pct) {
  if (picks.empty()) return "—";
  std::string out;
  for (const auto& p : picks) {
    if (!out.empty()) out += "  ";
    out += p.score;
    if (with_pct) out += " " + format_percent(p.p);
  }
  return out;
}

std::string fmt_picks(const std::vector<ScoreProb>& picks, bool with_pct) {
  return fmt_picks(to_picks(picks), with_pct);
}

// A missing λ, gd or total is printed as 0. The secondary line is left out when that group is
// empty; the unreasonable line is always written.
std::string format_report(const std::string& title, const std::string& home, const std::string& away,
                          const LambdaSummary& s, const std::string& extra) {
  std::string out = title + "\n" + home + " vs " + away + "\n";
  out += "λ  " + format_fixed(s.home_lambda.value_or(0.0), 2) + " / " + format_fixed(s.away_lambda.value_or(0.0), 2) +
         "   净胜 " + format_signed(s.gd.value_or(0.0), 2) + "   总量 " + format_fixed(s.total.value_or(0.0), 2) + "\n";
  out += s.who + "\n" + s.handicap_note + "\n\n";
  out += "合理   " + fmt_picks(s.reasonable, true);
  if (!s.secondary.empty()) out += "\n次合理 " + fmt_picks(s.secondary, true);
  out += "\n不宜   " + fmt_picks(s.unreasonable, true);
  if (!extra.empty()) out += "\n" + extra;
  return out;
}

MatchRow& rescore_row(MatchRow& row) { return rescore_row(row, load_calib()); }

// Prefers the raw λ. A value that is absent or exactly 0 counts as missing, and if either raw
// value is missing both calibrated ones are used instead. Without a usable pair the row is
// returned unchanged.
MatchRow& rescore_row(MatchRow& row, const CalibParams& params) {
  auto missing = [](const std::optional<double>& v) { return !v || *v == 0.0; };
  std::optional<double> h = row.raw_home_lambda, a = row.raw_away_lambda;
  if (missing(h) || missing(a)) {
    h = row.home_lambda;
    a = row.away_lambda;
  }
  if (missing(h) || missing(a)) return row;
  // A fitted model uses its own ρ in place of the calibration's and skips calibration. Recipe rows
  // are calibrated per league only when the source is unknown or reports calibrated(); otherwise
  // the raw λ are summarised as they are.
  const bool fitted = row.lambda_model != LambdaModel::recipe;
  CalibParams calib = params;
  double ch = *h, ca = *a;
  if (fitted)
    calib.dc_rho = row.model_rho.value_or(0.0);
  else if (!row.lambda_source || row.lambda_source->calibrated())
    std::tie(ch, ca) = calibrate_lambdas(*h, *a, calib, row.league);
  LambdaSummary s = summarize_lambda_with(calib, ch, ca, row.goal_line, row.had);
  row.home_lambda = s.home_lambda;
  row.away_lambda = s.away_lambda;
  row.gd = s.gd;
  row.total = s.total;
  row.who = s.who;
  // For fitted rows the note records the ρ used; for recipe rows the extra text is empty.
  row.report = format_report(row.match_num + "  " + row.league + "  " + row.date + " " + row.time, row.home, row.away,
                             s, fitted ? fitted_model_note(row.lambda_model, calib.dc_rho.value_or(0.0)) : "");
  // The summary is moved in last because s is still read for the fields and the report above.
  row.summary = std::move(s);
  return row;
}

}  // namespace corvane
