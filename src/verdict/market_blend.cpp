/*
 * Turns win/draw/lose odds into implied shares and a margin, solves for the Poisson λ pair that
 * reproduces those shares, blends model and market λ by data quality and market confidence, and
 * reads a handicap line off a score list. The λ solver runs Newton's method on a truncated,
 * renormalised 0..10 grid with analytic derivatives. It falls back to nested bisection and keeps
 * whichever pair has the smaller residual. A goal line enters only through Shift, which turns it
 * into the integer goal-difference thresholds that grid_shares uses. Each record type is written
 * to JSON through its own field table.
 */
#include "verdict/market_blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/json_file.h"
#include "base/odds.h"
#include "base/json_values.h"
#include "base/numbers.h"
#include "base/text.h"
#include "verdict/verdict_json_detail.h"

namespace corvane {

namespace {

const JsonField<ImpliedProbs> IMPLIED_PROBS_FIELDS[] = {
    json_field<&ImpliedProbs::home>("home"),
    json_field<&ImpliedProbs::draw>("draw"),
    json_field<&ImpliedProbs::away>("away"),
    json_field_if_present<&ImpliedProbs::water_rate>("water_rate"),
};

const JsonField<ImpliedLambdas> IMPLIED_LAMBDAS_FIELDS[] = {
    json_field<&ImpliedLambdas::home_lambda>("home_lambda"),
    json_field<&ImpliedLambdas::away_lambda>("away_lambda"),
};

const JsonField<MarketReading> MARKET_READING_FIELDS[] = {
    json_field<&MarketReading::implied_probs>("implied_probs"),
    json_field<&MarketReading::implied_lambdas>("implied_lambdas"),
};

const JsonField<Blend> BLEND_FIELDS[] = {
    json_field<&Blend::home_lambda>("home_lambda"),   json_field<&Blend::away_lambda>("away_lambda"),
    json_field<&Blend::model_weight>("model_weight"), json_field<&Blend::market_weight>("market_weight"),
    json_field<&Blend::water_rate>("water_rate"),     json_field<&Blend::market_confidence>("market_confidence"),
    json_field<&Blend::conf_adjust>("conf_adjust"),   json_field<&Blend::divergence>("divergence"),
};

const JsonField<HandicapSim> HANDICAP_SIM_FIELDS[] = {
    json_field<&HandicapSim::home_win>("home_win"),
    json_field<&HandicapSim::draw>("draw"),
    json_field<&HandicapSim::away_win>("away_win"),
    json_field<&HandicapSim::win_percent>("win_percent"),
    json_field<&HandicapSim::draw_percent>("draw_percent"),
    json_field<&HandicapSim::away_percent>("away_percent"),
    json_field<&HandicapSim::virtual_scores, verdict_detail::LabelledSharesCodec>("virtual_scores"),
    json_field<&HandicapSim::favored>("favored"),
    json_field<&HandicapSim::handicap>("handicap"),
};

// This is the model's weight per tier: better data gives the model more weight. An unknown tier
// gets 0.3, between orange and yellow.
double quality_weight(const std::string& tier) {
  if (tier == "green") return 0.5;
  if (tier == "yellow") return 0.38;
  if (tier == "orange") return 0.24;
  if (tier == "red") return 0.1;
  return 0.3;
}

// ---- market λ: the independent Poisson pair whose grid reproduces the market

constexpr int kGridGoals = 10;  // 0..10 goals a side, renormalised
constexpr double kTolerance = 1e-9;

// Truncated, renormalised Poisson over 0..kGridGoals and its derivative in λ.
struct Marginal {
  std::array<double, kGridGoals + 1> p{};
  std::array<double, kGridGoals + 1> dp{};
};

Marginal marginal(double lambda) {
  Marginal m;
  // Each term is the previous one times λ/i, that is λ^i/i!. λ must be above 0 or the derivative
  // below divides by zero; newton keeps λ inside (0, 30] and bisect inside (0, 6].
  double term = 1.0, sum = 0.0;  // e^-λ cancels in the renormalisation
  for (int i = 0; i <= kGridGoals; ++i) {
    if (i > 0) term *= lambda / i;
    m.p[i] = term;
    sum += term;
  }
  double mean = 0.0;
  for (int i = 0; i <= kGridGoals; ++i) {
    m.p[i] /= sum;
    mean += i * m.p[i];
  }
  // d/dλ of a renormalised Poisson: p_i (i - mean) / λ.
  for (int i = 0; i <= kGridGoals; ++i) m.dp[i] = m.p[i] * (i - mean) / lambda;
  return m;
}

// The outcome shares of a score grid on a goal line: the home side wins when
// its goals plus the line beat the away goals (line 0: the plain result).
struct Shift {
  int home_win_below = 0;  // home wins when away goals <= home goals - this
  int away_win_above = 0;  // away wins when away goals >= home goals + this
};

Shift shift_for(double line) {
  // Home win: h - a > -line, so h - a >= floor(-line) + 1; away win: h - a < -line,
  // so a - h >= 1 - ceil(-line). A half line has no draw.
  return {static_cast<int>(std::floor(-line)) + 1, 1 - static_cast<int>(std::ceil(-line))};
}

// P(home wins), P(away wins) on the shifted grid and their partial derivatives.
struct GridShares {
  double home = 0, away = 0;
  double dhome_dh = 0, dhome_da = 0, daway_dh = 0, daway_da = 0;
};

GridShares grid_shares(double lh, double la, const Shift& s) {
  const Marginal h = marginal(lh), a = marginal(la);
  // cdf[m] = share of the first m goal counts (0..m-1), and its derivative.
  std::array<double, kGridGoals + 2> h_cdf{}, h_dcdf{}, a_cdf{}, a_dcdf{};
  for (int k = 0; k <= kGridGoals; ++k) {
    h_cdf[k + 1] = h_cdf[k] + h.p[k];
    h_dcdf[k + 1] = h_dcdf[k] + h.dp[k];
    a_cdf[k + 1] = a_cdf[k] + a.p[k];
    a_dcdf[k + 1] = a_dcdf[k] + a.dp[k];
  }
  auto at = [](const std::array<double, kGridGoals + 2>& cdf, int m) {
    // Clamping makes a negative count read as share 0 and a count past the grid read as the whole
    // share, so extreme lines need no special case.
    return cdf[static_cast<size_t>(std::clamp(m, 0, kGridGoals + 1))];
  };
  GridShares g;
  for (int k = 0; k <= kGridGoals; ++k) {
    // Home wins with k goals when the away side scores at most k - home_win_below.
    const int below = k - s.home_win_below + 1;
    g.home += h.p[k] * at(a_cdf, below);
    // By the product rule, the home-λ derivative moves the marginal with the cdf held fixed, and
    // the away-λ derivative moves the cdf with the marginal held fixed. The away sums mirror this.
    g.dhome_dh += h.dp[k] * at(a_cdf, below);
    g.dhome_da += h.p[k] * at(a_dcdf, below);
    // Away wins with k goals when the home side scores at most k - away_win_above.
    const int above = k - s.away_win_above + 1;
    g.away += a.p[k] * at(h_cdf, above);
    g.daway_da += a.dp[k] * at(h_cdf, above);
    g.daway_dh += a.p[k] * at(h_dcdf, above);
  }
  return g;
}

struct Attempt {
  Lambdas at;
  // The residual is the larger absolute error of the home and away shares.
  double residual = std::numeric_limits<double>::infinity();  // the larger of the two
};

double residual_at(double lh, double la, double home, double away, const Shift& s) {
  const GridShares g = grid_shares(lh, la, s);
  return std::max(std::fabs(g.home - home), std::fabs(g.away - away));
}

Attempt newton(double home, double away, const Shift& s) {
  // Every call starts at (1.4, 1.1) and runs at most 100 iterations, ending once both shares are
  // within 1e-9.
  Attempt cur{{1.4, 1.1}, residual_at(1.4, 1.1, home, away, s)};
  for (int iter = 0; iter < 100 && cur.residual >= kTolerance; ++iter) {
    const GridShares g = grid_shares(cur.at.home, cur.at.away, s);
    const double r1 = g.home - home, r2 = g.away - away;
    // The step solves the 2×2 Jacobian system J·step = −r by Cramer's rule. A zero or non-finite
    // determinant ends the search at the best pair so far.
    const double det = g.dhome_dh * g.daway_da - g.dhome_da * g.daway_dh;
    if (!std::isfinite(det) || det == 0.0) break;
    const double step_h = -(r1 * g.daway_da - r2 * g.dhome_da) / det;
    const double step_a = -(g.dhome_dh * r2 - g.daway_dh * r1) / det;
    bool moved = false;
    // Backtracking halves the step until both λ stay inside (0, 30] and the residual drops. Only a
    // strict improvement is taken, so the residual never rises.
    for (double t = 1.0; t > 1e-12; t /= 2.0) {
      const double nh = cur.at.home + t * step_h, na = cur.at.away + t * step_a;
      if (!(nh > 0.0 && nh <= 30.0 && na > 0.0 && na <= 30.0)) continue;
      const double res = residual_at(nh, na, home, away, s);
      if (res < cur.residual) {
        cur = {{nh, na}, res};
        moved = true;
        break;
      }
    }
    if (!moved) break;  // no step improves: a market the grid cannot reach
  }
  return cur;
}

// Bisection on (0, hi] for the λ at which `share` (increasing in λ) meets `target`.
template <typename Share>
double bisect(double target, double hi, Share share) {
  // share must increase in λ. A target above share(hi) drives the search to hi, and one below the
  // share near 0 drives it toward 0.
  double lo = 0.0;
  for (int iter = 0; iter < 200; ++iter) {
    const double mid = 0.5 * (lo + hi);
    // The loop stops once the midpoint no longer falls strictly between the bounds, which happens
    // when the interval is exhausted in double precision.
    if (mid <= lo || mid >= hi) break;
    const double s = share(mid);
    if (std::fabs(s - target) < kTolerance) return mid;
    (s < target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

Attempt nested_bisection(double home, double away, const Shift& s) {
  // For a trial home λ, this finds the away λ that matches the away share. The outer bisection
  // then tunes the home λ, re-solving the away λ each time, which costs up to 200 × 200 grid
  // evaluations; both searches are bounded by 6.0.
  auto away_lambda_for = [&](double lh) {
    return bisect(away, 6.0, [&](double la) { return grid_shares(lh, la, s).away; });
  };
  const double lh = bisect(home, 6.0, [&](double h) { return grid_shares(h, away_lambda_for(h), s).home; });
  const double la = away_lambda_for(lh);
  return {{lh, la}, residual_at(lh, la, home, away, s)};
}

}  // namespace

Lambdas solve_market_lambdas(double home, double away, double line) {
  const Shift s = shift_for(line);
  const Attempt first = newton(home, away, s);
  // Newton alone suffices when it meets the tolerance. Otherwise the fallback is used only if its
  // residual is strictly smaller.
  if (first.residual < kTolerance) return first.at;
  const Attempt second = nested_bisection(home, away, s);
  return second.residual < first.residual ? second.at : first.at;
}

std::optional<OddsTriple> read_odds_triple(const ojson& pool) {
  // A non-object or empty record gives nullopt. Any other object gives a triple, with each price
  // taken from odds_price.
  if (!pool.is_object() || pool.empty()) return std::nullopt;
  return OddsTriple{odds_price(pool, "win"), odds_price(pool, "draw"), odds_price(pool, "lose")};
}

ojson ImpliedProbs::to_json() const { return write_json_fields(*this, IMPLIED_PROBS_FIELDS); }
ojson ImpliedLambdas::to_json() const { return write_json_fields(*this, IMPLIED_LAMBDAS_FIELDS); }
ojson MarketReading::to_json() const { return write_json_fields(*this, MARKET_READING_FIELDS); }
ojson Blend::to_json() const { return write_json_fields(*this, BLEND_FIELDS); }
ojson HandicapSim::to_json() const { return write_json_fields(*this, HANDICAP_SIM_FIELDS); }

ImpliedProbs implied_probability_from_odds(const std::optional<OddsTriple>& odds) {
  // Only the win price is checked, and all-zero prices fail that check too.
  if (!odds || odds->win <= 0.0) return {};  // also covers "all values 0"
  const ImpliedShares shares = implied_shares(odds->win, odds->draw, odds->lose);
  const double s = shares.inverse_sum;
  // Example: an inverse_sum of 1.08 gives a margin of 0.08 and a water_rate of 0.08 / 1.08 ≈
  // 0.0741. An inverse_sum below 1 gives a water_rate of 0, which is still present.
  double margin = std::max(s - 1.0, 0.0);
  return {round_to(shares.home, 4), round_to(shares.draw, 4), round_to(shares.away, 4), round_to(margin / s, 4)};
}

ImpliedLambdas implied_lambda_from_handicap(const ImpliedProbs& probs, double line) {
  // A share of exactly 0 becomes 0.33. The draw share is never read, since the solver takes only
  // home and away.
  auto share = [](double v) { return v != 0.0 ? v : 0.33; };
  const Lambdas lam = solve_market_lambdas(share(probs.home), share(probs.away), line);
  return {round_to(std::clamp(lam.home, 0.2, 4.0), 2), round_to(std::clamp(lam.away, 0.2, 4.0), 2)};
}

ImpliedLambdas implied_lambda_from_odds(const ImpliedProbs& probs) { return implied_lambda_from_handicap(probs, 0.0); }

Blend model_only_blend(double model_home, double model_away, double water_rate, double market_confidence) {
  return {.home_lambda = round_to(model_home, 2),
          .away_lambda = round_to(model_away, 2),
          .model_weight = 1.0,
          .market_weight = 0.0,
          .water_rate = water_rate,
          .market_confidence = market_confidence,
          .conf_adjust = 0.0,
          .divergence = 0.0};
}

Blend blend_lambdas(double model_home, double model_away, double market_home, double market_away,
                    const std::string& data_quality_home, const std::string& data_quality_away, double water_rate,
                    double market_confidence) {
  // Example: two green sides give a base of 0.5, and a market_confidence of 0.1 adds 0.1, clamped
  // to 0.52. A model λ of 1.8 and a market λ of 1.4 then blend to 1.8·0.52 + 1.4·0.48 = 1.608,
  // rounded to 1.61.
  double base = (quality_weight(data_quality_home) + quality_weight(data_quality_away)) / 2.0;
  double adjust = 0.0;
  if (market_confidence >= 0.3) {
    adjust = -0.1;
  } else if (market_confidence < 0.15) {
    adjust = 0.1;
  }
  // w is the model's weight, so the market always keeps at least 0.48 of the blend.
  double w = std::clamp(base + adjust, 0.08, 0.52);
  double home = model_home * w + market_home * (1.0 - w);
  double away = model_away * w + market_away * (1.0 - w);
  // conf_adjust records the ±0.1 applied before clamping. divergence sums the absolute λ
  // differences and is not rounded.
  return {.home_lambda = round_to(home, 2),
          .away_lambda = round_to(away, 2),
          .model_weight = round_to(w, 2),
          .market_weight = round_to(1.0 - w, 2),
          .water_rate = water_rate,
          .market_confidence = market_confidence,
          .conf_adjust = adjust,
          .divergence = std::fabs(model_home - market_home) + std::fabs(model_away - market_away)};
}

std::optional<HandicapSim> simulate_handicap_scores(const LabelledShares& scores, double line) {
  if (scores.empty()) return std::nullopt;

  struct Virtual {
    std::string key;
    double p;
  };
  std::vector<Virtual> virtuals;  // in order of first meeting
  double win = 0.0, draw = 0.0, lose = 0.0;
  for (const auto& [label, p] : scores) {
    auto parts = split(label, ":");
    // Labels that are not two integers around ":" are skipped and add nothing to the totals.
    if (parts.size() != 2) continue;
    auto h = parse_int(parts[0]);
    auto a = parse_int(parts[1]);
    if (!h || !a) continue;
    double vh = static_cast<double>(*h) + line;
    double va = static_cast<double>(*a);
    // Only the home side shifts: 2:1 on line -1 becomes home 1 against away 1. Distinct scores
    // that land on one key add their shares together.
    std::string key = format_shortest(vh) + ":" + std::to_string(*a);
    auto found = std::find_if(virtuals.begin(), virtuals.end(), [&](const Virtual& v) { return v.key == key; });
    if (found == virtuals.end()) {
      virtuals.push_back({key, p});
    } else {
      found->p += p;
    }
    // Ties on the shifted score are handicap draws; a half line never ties with whole goals.
    if (vh > va) {
      win += p;
    } else if (vh < va) {
      lose += p;
    } else {
      draw += p;
    }
  }
  double total = win + draw + lose;
  // This catches a zero total, a negative total and NaN alike.
  if (!(total > 0.0)) return std::nullopt;
  win /= total;
  draw /= total;
  lose /= total;

  // stable_sort keeps the first-met order among equal shares.
  std::stable_sort(virtuals.begin(), virtuals.end(), [](const Virtual& x, const Virtual& y) { return x.p > y.p; });
  LabelledShares top;
  // These percentages use the summed p times 100 as given, not divided by total.
  for (size_t i = 0; i < virtuals.size() && i < 5; ++i)
    top.emplace_back(virtuals[i].key, round_to(virtuals[i].p * 100.0, 1));

  std::string favored;
  // A win tied for the top is favoured as 主, and a loss tied with the draw as 客. The result is 平
  // only when the draw is strictly the largest.
  if (win >= draw && win >= lose) {
    favored = "主";
  } else if (lose >= draw && lose >= win) {
    favored = "客";
  } else {
    favored = "平";
  }

  return HandicapSim{.home_win = round_to(win, 4),
                     .draw = round_to(draw, 4),
                     .away_win = round_to(lose, 4),
                     .win_percent = round_to(win * 100.0, 1),
                     .draw_percent = round_to(draw * 100.0, 1),
                     .away_percent = round_to(lose * 100.0, 1),
                     .virtual_scores = std::move(top),
                     .favored = favored,
                     .handicap = line};
}

}  // namespace corvane
