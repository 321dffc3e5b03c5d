#include "verdict/enhanced_analyzer.h"
#include "verdict/enhanced_analyzer_detail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_values.h"
#include "base/numbers.h"
#include "base/odds.h"
#include "base/text.h"
#include "graph/match_scores.h"
#include "graph/team_suggestions.h"
#include "verdict/final_prediction.h"
#include "verdict/market_blend.h"
#include "verdict/market_signals.h"
#include "verdict/market_signals_detail.h"
#include "verdict/match_context.h"

namespace corvane {

namespace {

// An odds value of a feed record (number or text); anything unreadable is 0.
double odds_value(const ojson& odds, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    auto it = odds.find(name);
    if (it == odds.end()) continue;
    double v = json_number_or_text(*it).value_or(0);
    if (v != 0) return v;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- records

ojson to_json(const AnalysisResult& r) {
  auto first5 = [](const std::vector<GraphMatch>& ms) {
    ojson out = ojson::array();
    for (size_t i = 0; i < ms.size() && i < 5; ++i) out.push_back(ms[i]);
    return out;
  };
  ojson j = json_object(20);
  j["home_team"] = r.home_team;
  j["away_team"] = r.away_team;
  j["home_original_name"] = r.home_original_name;
  j["away_original_name"] = r.away_original_name;
  j["data_quality"] = {{"home", to_json(r.home_quality)}, {"away", to_json(r.away_quality)}};
  j["opponent_strength"] = {{"home", to_json(r.home_strength)}, {"away", to_json(r.away_strength)}};
  j["raw_poisson"] = to_json(r.raw_poisson);
  j["adjusted_poisson"] = to_json(r.adjusted_poisson);
  j["market"] = r.market;
  j["blended"] = r.blended;
  j["blended_probs"] = to_json(r.blended_probs);
  j["handicap_sim"] = r.handicap_sim;
  j["handicap_intent"] = r.handicap_intent;
  j["league_trap"] = r.league_trap;
  j["half_full"] = r.half_full;
  j["total_tactics"] = r.total_tactics;
  j["psychology"] = r.psychology;
  j["context"] = r.context;
  j["final_prediction"] = r.final_prediction;
  j["data"] = {{"home_matches", first5(r.home_matches)},
               {"away_matches", first5(r.away_matches)},
               {"home_total", r.home_total},
               {"away_total", r.away_total}};
  return j;
}

AnalysisResult analysis_result_from_json(const ojson& j) {
  AnalysisResult r;
  if (!j.is_object()) return r;
  auto record = [&](const char* key) { return json_object_or_empty(json_member_or_empty(j, key)); };
  r.home_team = json_str(j, "home_team");
  r.away_team = json_str(j, "away_team");
  r.home_original_name = json_str(j, "home_original_name");
  r.away_original_name = json_str(j, "away_original_name");
  const ojson dq = record("data_quality");
  r.home_quality = data_quality_from_json(json_member_or_empty(dq, "home"));
  r.away_quality = data_quality_from_json(json_member_or_empty(dq, "away"));
  const ojson os = record("opponent_strength");
  for (auto [key, target] : {std::pair{"home", &r.home_strength}, std::pair{"away", &r.away_strength}}) {
    const ojson& s = json_member_or_empty(os, key);
    if (!s.is_object()) continue;
    target->avg_tier = json_num_or(s, "avg_tier", 2.5);
    target->tier_label = json_str(s, "tier_label", "未知");
    auto it = s.find("need_adjustment");
    target->need_adjustment = it != s.end() && it->is_boolean() && it->get<bool>();
  }
  r.raw_poisson = raw_poisson_from_json(json_member_or_empty(j, "raw_poisson"));
  r.adjusted_poisson = score_grid_from_json(json_member_or_empty(j, "adjusted_poisson"));
  r.market = record("market");
  r.blended = record("blended");
  r.blended_probs = score_grid_from_json(json_member_or_empty(j, "blended_probs"));
  r.handicap_sim = record("handicap_sim");
  r.handicap_intent = record("handicap_intent");
  r.league_trap = record("league_trap");
  r.half_full = record("half_full");
  r.total_tactics = record("total_tactics");
  r.psychology = record("psychology");
  r.context = record("context");
  r.final_prediction = record("final_prediction");
  const ojson data = record("data");
  for (auto [key, target] : {std::pair{"home_matches", &r.home_matches}, std::pair{"away_matches", &r.away_matches}}) {
    const ojson& list = json_member_or_empty(data, key);
    if (list.is_array()) target->assign(list.begin(), list.end());
  }
  r.home_total = json_int_or(data, "home_total");
  r.away_total = json_int_or(data, "away_total");
  return r;
}

// ---------------------------------------------------------------- helpers

std::optional<ojson> _select_match_odds(const ojson& odds_data, const ojson& match_data) {
  if (!json_is_empty_value(odds_data)) return odds_data;
  if (json_is_empty_value(match_data) || !match_data.is_object()) return std::nullopt;
  const ojson* source = &json_member_or_empty(match_data, "spf_odds");
  if (json_is_empty_value(*source)) source = &json_member_or_empty(match_data, "odds");
  if (!source->is_object()) return std::nullopt;
  double win = odds_value(*source, {"win", "w"});
  double draw = odds_value(*source, {"draw", "d"});
  double lose = odds_value(*source, {"lose", "l"});
  if (win > 0 && draw > 0 && lose > 0) return ojson{{"win", win}, {"draw", draw}, {"lose", lose}};
  return std::nullopt;
}

// ---------------------------------------------------------------- analyzer

EnhancedAnalyzer::EnhancedAnalyzer(LocalGraphStorage* storage) : _storage(storage), _owns_storage(storage == nullptr) {}

void EnhancedAnalyzer::_ensure_connected() {
  if (!_storage) {
    _own_storage = std::make_unique<LocalGraphStorage>();
    _own_storage->connect();
    _storage = _own_storage.get();
    _owns_storage = true;
  }
  if (!_normalizer) _normalizer = &get_normalizer();
}

void EnhancedAnalyzer::close() {
  _team_match_cache.clear();
  if (_owns_storage && _own_storage) {
    _own_storage->close();
    _own_storage.reset();
    _storage = nullptr;
  }
}

const std::string& EnhancedAnalyzer::canonical(const std::string& name) {
  if (_storage) return _storage->canonical_of(name);
  if (!_normalizer) _normalizer = &get_normalizer();
  auto it = _canon_memo.find(name);
  if (it == _canon_memo.end()) it = _canon_memo.emplace(name, _normalizer->normalize(name)).first;
  return it->second;
}

std::shared_ptr<const TeamSample> EnhancedAnalyzer::_cached_find_team_matches(const std::string& team_name, int limit,
                                                                              const std::string& league) {
  // One query per club: spellings the normalizer knows exactly share it; a
  // spelling matched by a part, or too short to complete, is a query of its own.
  if (!_normalizer) _normalizer = &get_normalizer();
  const NameMatch how = _normalizer->match_query(team_name);
  std::string key = how.canonical + "|" + std::to_string(limit) + "|" + league;
  if (how.partial || how.short_name) key += "|" + strip_unicode(team_name);
  if (auto it = _team_match_cache.find(key); it != _team_match_cache.end()) {
    ++_cache_hits;
    return it->second;
  }
  ++_cache_misses;
  _ensure_connected();
  auto history = _storage->find_team_sample(team_name, limit, league, _as_of);
  _team_match_cache.emplace(std::move(key), history);
  return history;
}

RawPoisson EnhancedAnalyzer::_simple_poisson(const std::vector<PastMatch>& home_matches,
                                             const std::vector<PastMatch>& away_matches, const std::string& home_canon,
                                             const std::string& away_canon) {
  return recipe_raw_poisson(
      home_matches, away_matches, home_canon, away_canon,
      [this](const std::string& name) -> const std::string& { return canonical(name); },
      [](const std::string& league) {
        return LeagueScale{get_league_avg_goals(league), get_league_ha_factor(league)};
      });
}

ScoreGrid EnhancedAnalyzer::_poisson_probs(double home_lambda, double away_lambda, int max_goals) {
  return poisson_score_grid(home_lambda, away_lambda, max_goals);
}

AnalysisResult EnhancedAnalyzer::analyze_matches(const std::string& home_name, const std::string& away_name,
                                                 const ojson& odds_data, const std::string& match_date,
                                                 const ojson& match_data, std::optional<double> handicap,
                                                 const ojson& hhad_odds, const std::string& match_league) {
  _ensure_connected();
  AnalysisResult r;
  r.home_original_name = home_name;
  r.away_original_name = away_name;

  // Histories of both sides.
  auto home_hist = _cached_find_team_matches(home_name, 50, match_league);
  auto away_hist = _cached_find_team_matches(away_name, 50, match_league);
  r.home_name_note = partial_name_notice(home_name, *home_hist, match_league);
  r.away_name_note = partial_name_notice(away_name, *away_hist, match_league);
  const auto& home_matches = home_hist->matches;
  const auto& away_matches = away_hist->matches;
  r.home_team = home_hist->canonical_name;
  r.away_team = away_hist->canonical_name;
  r.home_quality = home_hist->data_quality;
  r.away_quality = away_hist->data_quality;
  r.home_matches = home_hist->newest;
  r.away_matches = away_hist->newest;
  r.home_total = home_hist->total;
  r.away_total = away_hist->total;

  // Strength of the competitions in each sample.
  r.home_strength = compute_opponent_strength(home_matches, r.home_team);
  r.away_strength = compute_opponent_strength(away_matches, r.away_team);

  // Raw λ, then rescaled to the baseline tier where the sample's tier is far from it.
  r.raw_poisson = _simple_poisson(home_matches, away_matches, r.home_team, r.away_team);
  double adj_home = r.raw_poisson.home_lambda;
  double adj_away = r.raw_poisson.away_lambda;
  if (r.home_strength.need_adjustment) adj_home = normalize_lambda(adj_home, r.home_strength.avg_tier, 2.0);
  if (r.away_strength.need_adjustment) adj_away = normalize_lambda(adj_away, r.away_strength.avg_tier, 2.0);
  if (_lambda_override) {
    if (auto pair = _lambda_override(r.raw_poisson.dominant_league, r.home_team, r.away_team, match_date))
      std::tie(adj_home, adj_away) = *pair;
  }
  r.adjusted_poisson = _poisson_probs(adj_home, adj_away);

  // Market reading. The odds record to read is chosen here; the market unit turns
  // it into implied probabilities and λ.
  ojson implied_probs = {{"home", 0.33}, {"draw", 0.34}, {"away", 0.33}};
  ojson implied_lambdas = {{"home_lambda", 1.0}, {"away_lambda", 1.0}};
  double water_rate = 0.08;
  // Odds are usable when they give a margin: the fallback probabilities carry none.
  bool market_usable = false;
  std::optional<ojson> odds = _select_match_odds(odds_data, match_data);
  if (odds) {
    ojson probs = implied_probability_from_odds(*odds);
    if (probs.contains("water_rate")) {
      market_usable = true;
      implied_probs = std::move(probs);
      implied_lambdas = implied_lambda_from_odds(implied_probs);
      water_rate = json_num(implied_probs, "water_rate").value_or(0.08);
    }
  }
  double market_confidence = 0;
  {
    double hi = -1, lo = 2;
    for (const char* k : {"home", "draw", "away"}) {
      double v = implied_probs.contains(k) && implied_probs[k].is_number() ? implied_probs[k].get<double>() : 0.33;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    market_confidence = hi - lo;
  }
  r.market = {{"implied_probs", implied_probs}, {"implied_lambdas", implied_lambdas}};

  // Blend of model and market λ; without a market the model stands alone rather
  // than being pulled toward a made-up 1.0 / 1.0.
  r.blended = market_usable ? blend_lambdas(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda,
                                            json_num(implied_lambdas, "home_lambda").value_or(1.0),
                                            json_num(implied_lambdas, "away_lambda").value_or(1.0), r.home_quality.tier,
                                            r.away_quality.tier, water_rate, market_confidence)
                            : model_only_blend(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda,
                                               water_rate, market_confidence);
  r.blended_probs = _poisson_probs(json_num(r.blended, "home_lambda").value_or(r.adjusted_poisson.home_lambda),
                                   json_num(r.blended, "away_lambda").value_or(r.adjusted_poisson.away_lambda));
  const ojson blended_grid = to_json(r.blended_probs);
  const ojson& blended_pct = blended_grid["probabilities"];

  // Signals, each an empty record when its step does not apply.
  const ojson handicap_line = handicap ? ojson(*handicap) : ojson();
  if (handicap && !r.blended_probs.score_matrix.empty())
    r.handicap_sim = simulate_handicap_scores(blended_grid["score_matrix"], handicap_line);
  // The psychology reading compares model and market: nothing to compare without odds.
  if (market_usable && !json_is_empty_value(implied_probs) && !json_is_empty_value(blended_pct))
    r.psychology = analyze_psychology_gap(blended_pct, implied_probs, water_rate);
  if (!json_is_empty_value(odds_data) && !json_is_empty_value(hhad_odds))
    r.handicap_intent = analyze_handicap_intent(odds_data, hhad_odds, handicap_line);
  // Team names repeat across both samples: normalise each once.
  const NameNormalizeFn memo = [this](const std::string& name) { return canonical(name); };
  const std::string& league = r.raw_poisson.dominant_league;
  if (!league.empty() && !json_is_empty_value(blended_pct)) {
    r.league_trap =
        analyze_league_trap(league, blended_pct, std::nullopt, _profile_from_matches(home_matches, r.home_team, memo),
                            _profile_from_matches(away_matches, r.away_team, memo));
  }
  r.half_full = predict_half_full(r.blended_probs.probabilities, r.raw_poisson.home_lambda, r.raw_poisson.away_lambda);
  r.total_tactics = analyze_total_tactics(r.blended_probs.expected_total_goals, r.blended_probs.over_25_prob, league);
  r.context = extract_match_context(home_matches, away_matches, r.home_team, r.away_team,
                                    match_date.empty() ? std::nullopt : std::optional<std::string>(match_date), memo,
                                    _as_of, match_league);

  ojson blended_record = blended_grid;
  for (const char* key : {"divergence", "model_weight", "market_weight"}) blended_record[key] = r.blended[key];
  r.final_prediction = _make_final_prediction({.blended = std::move(blended_record),
                                               .market = r.market,
                                               .model = to_json(r.adjusted_poisson)["probabilities"],
                                               .context = r.context,
                                               .home_quality = to_json(r.home_quality),
                                               .away_quality = to_json(r.away_quality),
                                               .handicap = handicap_line,
                                               .handicap_sim = r.handicap_sim,
                                               .psychology = r.psychology,
                                               .handicap_intent = r.handicap_intent,
                                               .league_trap = r.league_trap,
                                               .half_full = r.half_full,
                                               .total_tactics = r.total_tactics,
                                               .market_confidence = market_confidence});
  return r;
}

}  // namespace corvane
