/*
 * Turns bookmaker prices into outcome probabilities and per-side lambda values, blends model and
 * market lambdas by data-quality weights, and derives handicap outcome shares from a
 * score-probability map. read_odds_value and read_goal_line accept numbers given as JSON numbers
 * or as text. The probabilities from implied_probability_from_odds are the expected input of
 * implied_lambda_from_odds, whose results go with model lambdas into blend_lambdas. Unusable input
 * gives fixed fallback values or an empty object; none of these functions throws for bad data.
 */
#include "graph/market_blend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/json_values.h"
#include "base/numbers.h"
#include "base/text.h"

namespace corvane {

namespace {

// A near-even split used when no usable home price exists; it sums to 1.0 and, unlike a computed
// result, has no water_rate.
ojson fallback_probs() {
  ojson p = ojson::object();
  p["home"] = 0.33;
  p["draw"] = 0.34;
  p["away"] = 0.33;
  return p;
}

// A missing key reads as 0, the same as an invalid price, so callers treat both as no price.
double odds_of(const ojson& odds, const char* key) {
  auto it = odds.find(key);
  return it == odds.end() ? 0.0 : read_odds_value(*it);
}

// The model's weight for a data-quality tier; any other text, the empty string included, gets 0.3.
double quality_weight(const std::string& tier) {
  if (tier == "green") return 0.5;
  if (tier == "yellow") return 0.38;
  if (tier == "orange") return 0.24;
  if (tier == "red") return 0.1;
  return 0.3;
}

}  // namespace

double read_odds_value(const ojson& value) {
  double v = 0.0;
  if (value.is_number()) {
    v = value.get<double>();
  } else if (value.is_string()) {
    // Text prices are parsed; text that does not parse counts as 0.
    v = parse_number(value.get_ref<const std::string&>()).value_or(0.0);
  }
  // A negative or non-finite price is no price: it would give a negative share.
  return (std::isfinite(v) && v > 0.0) ? v : 0.0;
}

bool read_goal_line(const ojson& handicap, double& out) {
  if (handicap.is_number()) {
    out = handicap.get<double>();
    // A JSON number counts only when finite, but out is overwritten either way; text is accepted
    // whenever parse_number yields a value.
    return std::isfinite(out);
  }
  if (handicap.is_string()) {
    if (auto v = parse_number(handicap.get_ref<const std::string&>())) {
      out = *v;
      return true;
    }
  }
  return false;
}

ojson implied_probability_from_odds(const ojson& odds) {
  // A non-object or empty object gives the fallback split.
  if (!odds.is_object() || odds.empty()) return fallback_probs();
  double w = odds_of(odds, "win"), d = odds_of(odds, "draw"), l = odds_of(odds, "lose");
  // Only the home price is required; a missing draw or away price simply contributes no share.
  if (w <= 0.0) return fallback_probs();  // also covers "all values 0"
  auto inv = [](double x) { return x > 0.0 ? 1.0 / x : 0.0; };
  // The sum of inverse prices. Example: prices 2.0, 3.5 and 4.0 give inverses 0.5, 0.2857 and
  // 0.25, summing to s = 1.0357. The shares are then home 0.4828, draw 0.2759 and away 0.2414,
  // with water_rate 0.0357 / 1.0357 = 0.0345.
  double s = inv(w) + inv(d) + inv(l);
  // Clamped at 0, so prices whose inverses sum below 1 give water_rate 0, while the shares are
  // still normalised.
  double margin = std::max(s - 1.0, 0.0);
  ojson p = ojson::object();
  p["home"] = round_to(inv(w) / s, 4);
  p["draw"] = round_to(inv(d) / s, 4);
  p["away"] = round_to(inv(l) / s, 4);
  p["water_rate"] = round_to(margin / s, 4);
  return p;
}

ojson implied_lambda_from_odds(const ojson& probs) {
  auto side = [&](const char* key) {
    double p = 0.33;
    if (probs.is_object()) {
      auto it = probs.find(key);
      // A side's value is used only when it is a number that json_is_empty_value does not flag;
      // otherwise 0.33 stands in.
      if (it != probs.end() && it->is_number() && !json_is_empty_value(*it)) p = it->get<double>();
    }
    // lambda = -ln(max(0.01, 1.1 - p)), e.g. p 0.48 gives -ln 0.62 = 0.48. The result is clamped
    // to [0.2, 4.0], so any p below about 0.28 yields 0.2.
    double lam = -std::log(std::max(0.01, 1.0 - p + 0.1));
    return round_to(std::clamp(lam, 0.2, 4.0), 2);
  };
  ojson r = ojson::object();
  r["home_lambda"] = side("home");
  r["away_lambda"] = side("away");
  return r;
}

ojson blend_lambdas(double model_home, double model_away, double market_home, double market_away,
                    const std::string& data_quality_home, const std::string& data_quality_away,
                    double water_rate, double market_confidence) {
  // The model's share starts as the mean of the two sides' tier weights.
  double base = (quality_weight(data_quality_home) + quality_weight(data_quality_away)) / 2.0;
  double adjust = 0.0;
  // A confident market (0.3 or more) takes 0.1 off the model's weight; a weak one (below 0.15)
  // adds 0.1.
  if (market_confidence >= 0.3) {
    adjust = -0.1;
  } else if (market_confidence < 0.15) {
    adjust = 0.1;
  }
  // E.g. green and yellow give 0.44, and confidence 0.35 lowers it to 0.34; the clamp keeps the
  // model's weight within [0.08, 0.52].
  double w = std::clamp(base + adjust, 0.08, 0.52);
  // A weighted mean: model 1.5 and market 1.2 with w 0.34 give 0.51 + 0.792 = 1.30.
  double home = model_home * w + market_home * (1.0 - w);
  double away = model_away * w + market_away * (1.0 - w);
  ojson r = json_object(8);
  r["home_lambda"] = round_to(home, 2);
  r["away_lambda"] = round_to(away, 2);
  r["model_weight"] = round_to(w, 2);
  r["market_weight"] = round_to(1.0 - w, 2);
  r["water_rate"] = water_rate;
  r["market_confidence"] = market_confidence;
  r["conf_adjust"] = adjust;
  // The total absolute gap between model and market over both sides, left unrounded like
  // water_rate and market_confidence.
  r["divergence"] = std::fabs(model_home - market_home) + std::fabs(model_away - market_away);
  return r;
}

ojson simulate_handicap_scores(const ojson& scores, const ojson& handicap) {
  ojson empty = ojson::object();
  // No scores, or a line that cannot be read, gives an empty object rather than an error.
  if (!scores.is_object() || scores.empty()) return empty;
  double line = 0.0;
  if (!read_goal_line(handicap, line)) return empty;

  struct Virtual {
    std::string key;
    double p;
  };
  std::vector<Virtual> virtuals;  // in order of first meeting
  double win = 0.0, draw = 0.0, lose = 0.0;
  for (auto it = scores.begin(); it != scores.end(); ++it) {
    // Entries whose probability is not a number, or whose key is not two integers joined by ":",
    // are skipped.
    if (!it.value().is_number()) continue;
    auto parts = split(it.key(), ":");
    if (parts.size() != 2) continue;
    auto h = parse_int(parts[0]);
    auto a = parse_int(parts[1]);
    if (!h || !a) continue;
    double p = it.value().get<double>();
    // The line is added to the home goals only. E.g. "1:1" with line -0.5 becomes 0.5 against 1,
    // counting as an away win with virtual key "0.5:1".
    double vh = static_cast<double>(*h) + line;
    double va = static_cast<double>(*a);
    std::string key = format_shortest(vh) + ":" + std::to_string(*a);
    // A linear search that merges entries with equal virtual keys and keeps first-seen order for
    // the sort below.
    auto found = std::find_if(virtuals.begin(), virtuals.end(),
                              [&](const Virtual& v) { return v.key == key; });
    if (found == virtuals.end()) {
      virtuals.push_back({key, p});
    } else {
      found->p += p;
    }
    if (vh > va) {
      win += p;
    } else if (vh < va) {
      lose += p;
    } else {
      draw += p;
    }
  }
  double total = win + draw + lose;
  // A total that is zero, negative or NaN gives an empty object.
  if (!(total > 0.0)) return empty;
  // Normalising makes the three shares sum to 1 even when the input probabilities do not.
  win /= total;
  draw /= total;
  lose /= total;

  // A stable sort keeps first-seen order among equal probabilities. The top five use the raw,
  // unnormalised probabilities, shown as a percentage with one decimal.
  std::stable_sort(virtuals.begin(), virtuals.end(),
                   [](const Virtual& x, const Virtual& y) { return x.p > y.p; });
  ojson top = ojson::array();
  for (size_t i = 0; i < virtuals.size() && i < 5; ++i)
    top.push_back(ojson::array({virtuals[i].key, round_to(virtuals[i].p * 100.0, 1)}));

  std::string favored;
  // Ties go to the home mark first, then away over draw; the draw mark wins only when draw is
  // strictly largest.
  if (win >= draw && win >= lose) {
    favored = "主";
  } else if (lose >= draw && lose >= win) {
    favored = "客";
  } else {
    favored = "平";
  }

  ojson r = json_object(9);
  r["home_win"] = round_to(win, 4);
  r["draw"] = round_to(draw, 4);
  r["away_win"] = round_to(lose, 4);
  r["win_percent"] = round_to(win * 100.0, 1);
  r["draw_percent"] = round_to(draw * 100.0, 1);
  r["away_percent"] = round_to(lose * 100.0, 1);
  r["virtual_scores"] = std::move(top);
  r["favored"] = favored;
  // Echoes a numeric handicap as given, or the parsed line when the handicap came as text.
  r["handicap"] = handicap.is_number() ? handicap : ojson(line);
  return r;
}

}  // namespace corvane
